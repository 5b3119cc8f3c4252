#pragma once

class Router;
struct ServiceContext;

// The order form family: numbering, articles and lookups for the composer, the list,
// saves, decisions, the quotation made from an order and a customer's order history.
void addOrderRoutes(Router& router, ServiceContext& context);
