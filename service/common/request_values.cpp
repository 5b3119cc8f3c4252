/*
 * Turns single JSON values of a request into checked text and whole numbers, and words the
 * refusals from the bounds themselves. The readers hand a bad value to refuse(), which throws
 * HttpError, so they return only when the value passed.
 */
#include "common/request_values.h"

#include "common/amounts.h"

void refuse(const std::string& message, int status) { throw HttpError(status, message); }

std::string textOf(const Json& value, const std::string& message)
{
    if (!value.is_string()) refuse(message);
    return value.get<std::string>();
}

std::string optionalText(const Json& body, const char* key, const std::string& message)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    return textOf(*it, message);
}

std::int64_t wholeNumber(const Json& value, std::int64_t low, std::int64_t high, const std::string& message)
{
    // The type comes first: a number sent as text, such as "5", is refused here, and the range
    // check below sees only integers.
    if (!value.is_number_integer()) refuse(message);
    const auto number = wholeNumberIn(value, low, high);
    if (!number) refuse(message);
    return *number;
}

std::string keepTo(std::string_view what, std::size_t maxCharacters)
{
    return "Keep " + std::string(what) + " to " + std::to_string(maxCharacters) + " characters.";
}

std::string atMost(std::string_view before, std::size_t most, std::string_view after)
{
    return std::string(before) + " at most " + std::to_string(most) + std::string(after);
}

std::string lowToHigh(std::string_view before, std::int64_t low, std::int64_t high, std::string_view after)
{
    return std::string(before) + " " + std::to_string(low) + " to " + std::to_string(high) + std::string(after);
}

std::string grouped(std::int64_t value)
{
    // The sign is set aside so it does not count as a digit: -123 stays "-123" and gets no comma.
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Goes from the right, so a comma put in never moves the places still to come: 1234567 gets
    // one at 4, then one at 1.
    for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return (value < 0 ? "-" : "") + digits;
}

std::string percentOf(std::int64_t basisPoints) { return std::to_string(basisPoints / 100) + "%"; }
