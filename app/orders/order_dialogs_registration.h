#pragma once

// Fills the hook through which other sections open the order form.
void registerOrderDialogs();
