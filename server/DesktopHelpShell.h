// The help file shown by the desktop's viewer, and picked in a file dialog over the main window.
#pragma once

#include <QWidget>

#include "server/HelpFinder.h"

class DesktopHelpShell : public HelpShell {
  public:
    // The dialog's owner, borrowed; null for none.
    explicit DesktopHelpShell(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    bool OpenViewer(const std::string& path) override;
    std::optional<std::string> PickHelpFile() override;

  private:
    QWidget* m_owner;
};
