// Shared fixtures of the test suite: log capture, a scratch working
// directory, the framework started for a case, and small files written on
// the fly.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "config.hpp"
#include "plim.h"

namespace testing_support {

// Collects every SDL_Log message while alive; restores the default output.
class LogCapture {
public:
    LogCapture() {
        SDL_LogGetOutputFunction(&old_fn_, &old_data_);
        SDL_LogSetOutputFunction(&LogCapture::collect, this);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(old_fn_, old_data_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    bool contains(const std::string& text) const {
        for (const auto& l : lines_)
            if (l == text) return true;
        return false;
    }
    std::string joined() const {
        std::string all;
        for (const auto& l : lines_) all += "[" + l + "] ";
        return all;
    }

private:
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<LogCapture*>(self)->lines_.push_back(message);
    }
    SDL_LogOutputFunction old_fn_ = nullptr;
    void* old_data_ = nullptr;
    std::vector<std::string> lines_;
};

// Each case starts the framework with the game's configuration and quits it.
class FrameworkStarted : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PLIM_Init(cfg), 0); }
    void TearDown() override { PLIM_Quit(); }
};

// A fresh directory that becomes the working directory while alive.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/prollo-test-XXXXXX";
        char* made = mkdtemp(tmpl);
        path_ = made ? made : "/tmp";
        char old[4096];
        old_ = getcwd(old, sizeof old) ? old : "/";
        if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
    }
    ~ScratchDir() {
        if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "chdir back";
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    if (!dir.empty()) {
        std::string cmd = "mkdir -p '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Little-endian fields of the small binary files the tests write.
inline void put_le16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put_le32(std::string& s, uint32_t v) {
    put_le16(s, v & 0xFFFF);
    put_le16(s, v >> 16);
}

// A mono PCM WAV file around the given sample bytes.
inline std::string wav_mono(uint32_t rate, uint16_t bits, const std::string& samples) {
    const uint32_t block = bits / 8;
    std::string s = "RIFF";
    put_le32(s, 36 + static_cast<uint32_t>(samples.size()));
    s += "WAVEfmt ";
    put_le32(s, 16);
    put_le16(s, 1);             // PCM
    put_le16(s, 1);             // mono
    put_le32(s, rate);
    put_le32(s, rate * block);  // bytes per second
    put_le16(s, block);         // bytes per frame
    put_le16(s, bits);
    s += "data";
    put_le32(s, static_cast<uint32_t>(samples.size()));
    return s + samples;
}

// The directory of the running test executable (where the framework looks
// for images and sounds), with its trailing separator.
inline std::string exe_dir() {
    char* base = SDL_GetBasePath();
    std::string dir = base ? base : "./";
    SDL_free(base);
    return dir;
}

// A virtual game controller plugged in and opened, as a pad a player plugs
// in would be (SDL's own mapping puts controller button n on joystick
// button n); null when SDL refuses, its error saying why.
inline SDL_Joystick* virtual_pad_attach() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

// The pad unplugged and closed.
inline void virtual_pad_detach(SDL_Joystick* joy) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joy);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(joy);
}

}  // namespace testing_support
