// The task of each thread.
#include "gameserver/core/Task.h"

namespace gs {

namespace {
thread_local Task* running = nullptr;
}

Task* Task::current() { return running; }

void Task::setCurrent(Task* task) { running = task; }

} // namespace gs
