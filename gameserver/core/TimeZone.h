// Civil time in a named zone of the system's zone database (/usr/share/zoneinfo, or TZDIR),
// independent of the machine's own zone, so that days and months turn where the players live.
#pragma once
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

class TimeZone {
public:
    // The zone of that name ("Asia/Seoul", "UTC"), loaded once and kept; nullptr when the name
    // is not a zone of the database.
    static std::shared_ptr<const TimeZone> find(std::string_view name);
    static const TimeZone& utc();

    const std::string& name() const { return m_name; }
    // Seconds east of UTC at the instant t.
    long offsetAt(std::time_t t) const;
    // The broken-down civil time at t.
    std::tm civil(std::time_t t) const;

private:
    struct Transition {
        std::time_t at;
        long offset;
    };
    std::string m_name;
    long m_initial = 0;                    // before the first transition
    std::vector<Transition> m_transitions; // ascending
    static std::shared_ptr<const TimeZone> load(const std::string& name);
};

} // namespace gs
