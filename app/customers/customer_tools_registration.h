#pragma once

// Hands the shell's section dialogs the enquiry dialog and the quick article editor.
void registerCustomerToolDialogs();
