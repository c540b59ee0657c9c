#pragma once
// The JSON that bevra-bank printed, parsed, so that a test checks it field by
// field against its documented format and malformed JSON fails the test.
#include <nlohmann/json.hpp>
#include <string>

namespace CliTest {

// A discarded value (is_discarded()) when `text` is not one JSON document.
inline nlohmann::json ParseJson(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false);
}

} // namespace CliTest
