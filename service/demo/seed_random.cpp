/*
 * Moves dates by way of a day count, so month ends and leap years need no special handling.
 */
#include "demo/seed_random.h"

#include <chrono>
#include <cstdio>

std::string addDays(const std::string& date, int days)
{
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0, d = 0;
    // Unparsable text comes back unchanged; 2024-02-28 moved by 2 gives 2024-03-01.
    if (std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return date;
    const year_month_day moved{sys_days{year{y} / month{m} / day{d}} + std::chrono::days{days}};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(moved.year()), unsigned(moved.month()),
                  unsigned(moved.day()));
    return text;
}
