#pragma once

// Fills the order composer's slip export and WhatsApp share, which order management owns.
void registerOrderReportsDialogs();
