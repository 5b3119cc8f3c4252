#pragma once

// Lends the contact import and the call review inbox to the sections that open them.
void registerCrmToolsDialogs();
