#pragma once

class Router;
struct ServiceContext;

// Adding, editing and deleting customers, one or many, and adding "Deals in" categories:
// registered with the customer family.
void addCustomerWriteRoutes(Router& router, ServiceContext& context);
// The assistant's suggested follow-up message and its reading of a pasted enquiry.
void addAssistantDraftRoutes(Router& router, ServiceContext& context);
