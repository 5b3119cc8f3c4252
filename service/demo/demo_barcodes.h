#pragma once

#include "demo/demo_catalogue.h"

#include <vector>

// Some articles came over from Tally with the maker's printed code and the older codes Tally
// still knows them by, as the barcode editor offers them: every seventh article, each code
// unique in the catalogue.
void addDemoTallyCodes(std::vector<DemoArticle>& articles);
