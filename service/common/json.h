#pragma once

#include <nlohmann/json.hpp>

// Keeps key order and tells integers, reals and text apart, like the client.
using Json = nlohmann::ordered_json;
