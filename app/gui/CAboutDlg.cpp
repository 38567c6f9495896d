/*
 * Builds the About box with layouts: the kOnline art at 32 pixels on the left, the name and
 * program version in a column, and an OK button at the top right that accepts the dialog.
 */
#include "app/gui/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ProgramVersion.h"
#include "resources/Art.h"

namespace quillon {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));

    auto* picture = new QLabel(this);
    picture->setPixmap(ArtPixmap(ArtId::kOnline, 32));
    picture->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QStringLiteral("quillon Version 1.0"), this);
    name->setObjectName(QStringLiteral("name"));
    auto* version = new QLabel(QStringLiteral("프로그램 버젼 : %1").arg(ProgramVersion()), this);
    version->setObjectName(QStringLiteral("version"));
    // The version is what users are asked to report: let them copy it.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* lines = new QVBoxLayout;
    lines->addWidget(name);
    lines->addWidget(version);
    // The stretch keeps both labels at the top when the picture or the button is taller than they
    // are.
    lines->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(lines, 1);
    top->addWidget(ok, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addLayout(top);
    // The fixed size constraint sizes the dialog to the layout's hint and keeps the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quillon
