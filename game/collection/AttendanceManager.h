// The seven-day attendance calendar of the main screen: the month's calendar from the
// server (reward pictures in the day slots), the player's progress (stamps on the days
// claimed, only the due day pressable) and the claim of the due day.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <array>
#include <string>

namespace game {

class AttendanceManager : public engine::scene::ControllerOf<AttendanceManager> {
public:
    static void describe(engine::scene::Operations<AttendanceManager>& ops);

    static constexpr int kDays = 7;
    // The month the device's local date is in (1 … 12); a test may fix it (0: the clock's).
    static inline int monthOverride = 0;
    static int DeviceMonth();

    std::array<engine::scene::Button*, kDays> days{};      // days0 … 6, slot 0 is day 1
    std::array<engine::scene::Image*, kDays> dayImages{};  // the picture of each slot
    std::array<engine::scene::Node*, kDays> completePos{}; // completePos0 … 6
    engine::scene::Node* AttendanceUI = nullptr;
    engine::scene::Node* complete = nullptr; // the stamp's template
    engine::scene::Label* title = nullptr;   // AttendanceUI/title

    void created() override;

    // The opener (AttendanceBtn): loads the calendar and the progress; the progress opens the panel.
    void OpenAttendance();
    void HideAttBox();
    void ClickDay(int day, const std::string& type, const std::string& content);

    engine::Task Get_Info();
    engine::Task Get_User_Info();
    engine::Task GetImg(std::string param, int i);
    engine::Task CompleteAtt(int day, std::string content, std::string type);

private:
    void ClearStamps();
    bool m_claiming = false; // a claim is in flight: no second one
};

} // namespace game
