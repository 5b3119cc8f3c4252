#pragma once

// Fills the shell's customer editor and conversation dialog hooks.
void registerLeadDialogs();
