/*
 * Records every user event delivered to the owner, answering sent ones through `answer` first; the
 * queries scan the records in arrival order, and waitFor runs the event loop until a matching
 * record appears.
 */
#include "tests/support/RecordingOwner.h"

#include "tests/support/TestUtil.h"

namespace quillon::test {

std::vector<EventCode> RecordingOwner::codes() const {
    std::vector<EventCode> out;
    for (const Record& r : m_records)
        out.push_back(r.code);
    return out;
}

// Returns the first match; the pointer goes stale once another event is recorded, since push_back
// may move the vector.
const RecordingOwner::Record* RecordingOwner::find(EventCode code) const {
    for (const Record& r : m_records)
        if (r.code == code)
            return &r;
    return nullptr;
}

int RecordingOwner::count(EventCode code) const {
    int n = 0;
    for (const Record& r : m_records)
        n += r.code == code;
    return n;
}

bool RecordingOwner::waitFor(EventCode code, int timeoutMs) {
    return WaitUntil([&] { return find(code) != nullptr; }, timeoutMs);
}

void RecordingOwner::customEvent(QEvent* event) {
    UserEvent* ue = AsUserEvent(event);
    if (!ue)
        return;
    if (answer && !ue->posted())
        ue->setResult(answer(*ue));
    m_records.push_back(
        Record{ue->code(), ue->data(), ue->posted(), ue->takeObject<EventObject>()});
}

}  // namespace quillon::test
