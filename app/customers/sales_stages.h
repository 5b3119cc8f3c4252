#pragma once

#include <array>

// The sales stages of a customer, in pipeline order; a customer in the last carries a lost reason.
inline constexpr std::array<const char*, 6> kSalesStages{"New enquiry", "Qualified", "Quotation sent",
                                                         "Negotiation", "Won",       "Lost"};
