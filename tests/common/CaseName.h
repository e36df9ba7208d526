// Names for the cases of a table: gtest takes letters, digits and '_' only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testname {

// The text with each run of other characters made one '_', none at either end, and a minus sign
// before a number "minus"; "empty" for an empty text and "blank" for one of other characters only.
inline std::string Word(std::string_view text)
{
    if (text.empty())
        return "empty";
    std::string name;
    bool gap = false;
    const auto letterOrDigit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool minus = c == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
                           (i == 0 || !letterOrDigit(text[i - 1]));
        if (minus) {
            if (!name.empty())
                name += '_';
            gap = false;
            name += "minus";
            continue;
        }
        if (!letterOrDigit(c)) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? "blank" : name;
}

// A number as a name: "minus3" for -3.
inline std::string Number(long long value)
{
    return value < 0 ? "minus" + std::to_string(0ULL - static_cast<unsigned long long>(value)) : std::to_string(value);
}

}  // namespace testname
