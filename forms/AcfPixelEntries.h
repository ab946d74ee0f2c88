// Walking a fixed-point position (32 fraction bits) along one axis in equal steps under one pixel, the
// steps at which it enters another pixel; the cut-out of a skewed field moves a run of source bits whole
// between two such entries.
#pragma once

#include <cstdint>
#include <limits>

// A fixed-point step along one axis of the scan, with the quotient and remainder of a whole pixel by it:
// what finding the walk's pixel entries (below) needs, the same for every row of a field.
class AxisStep {
  public:
    static constexpr std::uint64_t kFraction = 0xFFFFFFFFu;

    // The step's size must be under one pixel.
    explicit AxisStep(std::int64_t step)
        : m_forward(step > 0),
          m_size(static_cast<std::uint32_t>(step < 0 ? -step : step)),
          m_whole(m_size != 0 ? static_cast<std::uint32_t>(kFraction / m_size) : 0),
          m_remainder(m_size != 0 ? static_cast<std::uint32_t>(kFraction % m_size) : 0) {}

  private:
    friend class PixelEntries;

    bool m_forward;
    std::uint32_t m_size;
    std::uint32_t m_whole;
    std::uint32_t m_remainder;
};

// Where a walk of fixed-point steps along one axis enters its next pixel, as a column of the row. The step
// is under one pixel either way, so the first entry is a division of 32-bit numbers. Just after an entry
// the fraction lies less than one step past the pixel's edge, by g; the steps to the next entry are then
// the quotient Q of a whole pixel by the step or one more, one more exactly when g is at most the
// remainder R, and the next g is g - (R + 1) modulo the step. So a row divides once per axis, not once per
// pixel it enters.
class PixelEntries {
  public:
    // The walk from `position` at column `column`.
    PixelEntries(const AxisStep& step, std::int64_t position, std::int64_t column) : m_step(step) {
        if (m_step.m_size == 0) {
            m_next = std::numeric_limits<std::int64_t>::max();
            return;
        }
        const auto fraction =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(position) & AxisStep::kFraction);
        // Walking backwards, the fraction falls toward the lower edge.
        const std::uint32_t pastEdge = m_step.m_forward ? fraction : ~fraction;
        // Wide before the one is added: a step of one unit from the edge takes 2^32 steps.
        const std::int64_t steps =
            static_cast<std::int64_t>(static_cast<std::uint32_t>(~pastEdge) / m_step.m_size) + 1;
        m_next = column + steps;
        m_pastEdge = static_cast<std::uint32_t>(pastEdge + static_cast<std::uint64_t>(steps) * m_step.m_size);
    }

    // The first column in the next pixel.
    std::int64_t Next() const { return m_next; }
    // Moves on to the entry after that.
    void Enter() {
        const bool longer = m_pastEdge <= m_step.m_remainder;
        m_next += static_cast<std::int64_t>(m_step.m_whole) + (longer ? 1 : 0);
        m_pastEdge = longer ? m_pastEdge + (m_step.m_size - m_step.m_remainder - 1)
                            : m_pastEdge - (m_step.m_remainder + 1);
    }

  private:
    AxisStep m_step;
    std::uint32_t m_pastEdge = 0;
    std::int64_t m_next = 0;
};
