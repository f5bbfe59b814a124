// QUENTA's environment edits on random names and assignments, compared with
// a plain model of the environment as an ordered list: after every call the
// process environment holds exactly the model's variables in the model's
// order, and the status is the model's.
//
// Input: operations, each a byte (bit 0: QNTENVSET, else QNTENVCLR; bit 1:
// a long assignment of 120 + (bits 2..5) bytes) and a text up to the next
// NUL byte. The C library keeps every value ever set for the life of the
// process, so texts are made of a few letters that matter here (a, Z, =,
// the bytes of ä and of the division sign) and are at most 6 long.
#include <stdlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "quenta.h"
#include "tests/fuzz/fuzz_input.h"

extern char** environ;

using orvell::fuzz::FuzzInput;

namespace {

using Model = std::vector<std::pair<std::string, std::string>>;

std::string UpperName(std::string name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'a' && c <= 'z') {
            name[i] = char(c - 0x20);
        } else if (c == 0xC3 && i + 1 < name.size()) {
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) name[i + 1] = char(next - 0x20);
            ++i;
        }
    }
    return name;
}

uint16_t ModelClear(Model& model, const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return QUENTA_NOT_FOUND;
    bool found = false;
    for (auto it = model.begin(); it != model.end();) {
        if (it->first == name) {
            it = model.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found ? QUENTA_OK : QUENTA_NOT_FOUND;
}

uint16_t ModelSet(Model& model, const std::string& assignment) {
    if (assignment.size() > QUENTA_MAX_ASSIGNMENT) return QUENTA_TOO_LONG;
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return QUENTA_INVALID_PARAMETER;
    const std::string name = UpperName(assignment.substr(0, equals));
    const std::string value = assignment.substr(equals + 1);
    const uint16_t removed = ModelClear(model, name);
    if (value.empty()) return removed;
    if (name.empty()) return QUENTA_INVALID_PARAMETER;
    model.emplace_back(name, value);
    return QUENTA_OK;
}

bool EnvironmentIs(const Model& model) {
    size_t i = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry, ++i) {
        if (i >= model.size() || std::string(*entry) != model[i].first + "=" + model[i].second) return false;
    }
    return i == model.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    clearenv();
    Model model;
    for (int op = 0; op < 32 && !in.Empty(); ++op) {
        const uint8_t kind = in.Byte();
        const bool set = kind & 1;
        std::string text = in.Until(0).substr(0, 6);
        static const char letters[] = {'a', 'Z', '=', '\xC3', '\xA4', '\xB7', 'q', '_'};
        for (char& c : text) c = letters[static_cast<unsigned char>(c) % sizeof letters];
        if (kind & 2) text = "L=" + std::string(118 + (kind >> 2 & 15), 'v');
        const uint16_t got = set ? QNTENVSET(text.c_str()) : QNTENVCLR(text.c_str());
        const uint16_t want = set ? ModelSet(model, text) : ModelClear(model, text);
        FUZZ_CHECK(got == want);
        FUZZ_CHECK(EnvironmentIs(model));
    }
    clearenv();
    return 0;
}
