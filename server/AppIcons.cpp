#include "server/AppIcons.h"

#include <QString>

// The resources sit in a static library, whose unreferenced objects the linker leaves out: naming them
// here keeps them in every program that shows an icon. Outside any namespace, as the macro must be.
static void LoadIcons() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    static_cast<void>(loaded);
}

namespace {

QIcon FromResource(const QString& name) {
    LoadIcons();
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

}  // namespace

namespace AppIcons {

QIcon Application() {
    return FromResource(QStringLiteral("vorlatix"));
}

QIcon Command(const char* name) {
    return FromResource(QString::fromUtf8(name));
}

}  // namespace AppIcons
