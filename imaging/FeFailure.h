#pragma once
// Why a step failed, in the few words the server writes on stderr ("8 bits per pixel; a scan must be one
// bit per pixel", "field 12 lies outside the scan"). A failing step returns one and the step above passes
// it up, adding the file, row or field where that helps; the automation interface keeps answering FALSE,
// 0 or empty as it always has, and the reason only says why.
#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

struct FeFailure {
    std::string reason;
};

// A value, or the failure that stopped it from being made.
template <class T>
class FeResult {
    static_assert(!std::is_same_v<T, FeFailure>, "a result holds a value or a failure, not two failures");

  public:
    FeResult(T value) : state_(std::move(value)) {}
    FeResult(FeFailure failure) : state_(std::move(failure)) {}

    explicit operator bool() const { return std::holds_alternative<T>(state_); }

    T& operator*() { return std::get<T>(state_); }
    const T& operator*() const { return std::get<T>(state_); }
    T* operator->() { return &std::get<T>(state_); }
    const T* operator->() const { return &std::get<T>(state_); }

    // Only for a result that holds no value.
    const FeFailure& failure() const { return std::get<FeFailure>(state_); }

  private:
    std::variant<T, FeFailure> state_;
};

// A step that makes nothing: success, or the failure.
template <>
class FeResult<void> {
  public:
    FeResult() = default;
    FeResult(FeFailure failure) : failure_(std::move(failure)), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    const FeFailure& failure() const { return failure_; }

  private:
    FeFailure failure_;
    bool failed_ = false;
};

// The system's words for an error number, lower-case to go after a colon ("no such file or directory").
inline std::string feErrorWords(int error) {
    std::string words = std::strerror(error);
    if (!words.empty()) {
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    }
    return words;
}
