#include "contacts/StatusLabel.h"

namespace quillon {

namespace {

struct StatusRow {
    const char* code;
    const char16_t* label;
    int icon;
};

constexpr StatusRow kStatuses[] = {
    {"NLN", u"", kIconOnline},
    {"BSY", u"다른 용무 중", kIconBusy},
    {"BRB", u"곧 돌아오겠음", kIconAway},
    {"AWY", u"자리 비움", kIconAway},
    {"PHN", u"통화 중", kIconBusy},
    {"LUN", u"식사중", kIconAway},
    {"IDL", u"부재 중", kIconAway},
    {"HDN", u"오프라인으로 표시", kIconOffline},
};

const StatusRow* Find(const QString& code) {
    const QStringView three = QStringView(code).left(3);
    for (const StatusRow& row : kStatuses)
        if (three == QLatin1String(row.code))
            return &row;
    return nullptr;
}

}  // namespace

QString StatusLabel(const QString& code) {
    const StatusRow* row = Find(code);
    return row ? QString::fromUtf16(row->label) : QString();
}

int StatusIcon(const QString& code) {
    const StatusRow* row = Find(code);
    return row ? row->icon : kIconOffline;
}

}  // namespace quillon
