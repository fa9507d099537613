/*
 * Builds QIcons from the PNG files under :/icons, adding one file per size.
 */
#include "app/qt/Icons.h"

#include <QFile>

namespace vel {

namespace {

QIcon IconInSizes(const QString& name, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        // The name "cut" at size 24 gives :/icons/cut-24.png; missing sizes are skipped, and no
        // file at all gives a null icon.
        const QString path = QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size);
        if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
    }
    return icon;
}

}  // namespace

QIcon ProgramIcon() { return IconInSizes(QStringLiteral("velmora"), {16, 24, 32, 48, 64, 128}); }

QIcon ToolBarIcon(const char* name) { return IconInSizes(QString::fromLatin1(name), {16, 24, 48}); }

}  // namespace vel
