#pragma once
// A keyboard that refuses access a given number of times, then replays a fixed list of key
// presses (each only "copy chord or not") and reports its connection broken.

#include <vector>

#include "platform/key_source.hpp"

namespace fakes {

class FakeKeySource : public platform::KeySource {
public:
    int failures = 0;
    bool subscribe_ok = true;
    std::vector<bool> presses;
    int opens = 0;
    bool listened = false;

    bool open() override { return ++opens > failures; }
    bool subscribe() override { return subscribe_ok; }
    void listen(const std::function<void(bool)>& on_press) override {
        listened = true;
        for (bool chord : presses) on_press(chord);
    }
};

}  // namespace fakes
