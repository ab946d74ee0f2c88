#pragma once
// Why a step failed, in the few words the server writes on stderr ("8 bits per pixel; a scan must be one
// bit per pixel", "field 12 lies outside the scan"). A failing step returns one and the step above passes
// it up, adding the file, row or field where that helps; the automation interface keeps answering FALSE,
// 0 or empty as it always has, and the reason only says why.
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
    FeResult(T value) : m_state(std::move(value)) {}
    FeResult(FeFailure failure) : m_state(std::move(failure)) {}

    explicit operator bool() const { return std::holds_alternative<T>(m_state); }

    T& operator*() { return std::get<T>(m_state); }
    const T& operator*() const { return std::get<T>(m_state); }
    T* operator->() { return &std::get<T>(m_state); }
    const T* operator->() const { return &std::get<T>(m_state); }

    // Only for a result that holds no value.
    const FeFailure& failure() const { return std::get<FeFailure>(m_state); }

  private:
    std::variant<T, FeFailure> m_state;
};

// A step that makes nothing: success, or the failure.
template <>
class FeResult<void> {
  public:
    FeResult() = default;
    FeResult(FeFailure failure) : m_failure(std::move(failure)), m_failed(true) {}

    explicit operator bool() const { return !m_failed; }
    const FeFailure& failure() const { return m_failure; }

  private:
    FeFailure m_failure;
    bool m_failed = false;
};
