// The server's main window: the form view with its menu, toolbar and (hidden) status bar, and the close
// guard that keeps a user from closing the window while the client's data-entry book still needs it.
#pragma once

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QToolBar>
#include <functional>
#include <utility>

#include "server/CVorlatixDoc.h"
#include "server/CVorlatixView.h"
#include "server/FormViewWidget.h"
#include "server/HelpFinder.h"
#include "server/MainFramePort.h"
#include "server/Prompter.h"

class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

class CMainFrame : public QMainWindow, public MainFramePort {
  public:
    // Everything given must outlive the frame. The frame is made hidden.
    CMainFrame(CVorlatixDoc& doc, CVorlatixView& view, SettingsStore& settings, Prompter& prompter,
               HelpShell& helpShell);

    // Called when the window has closed, which ends the application; nothing by default.
    void SetClosedHandler(std::function<void()> closed) { m_closed = std::move(closed); }

    // What the client sets.
    void CloseFromClient() override;
    void SetFromClient(bool flag) override { m_closeFromClient = flag; }
    void SetClientOpen(bool flag) override { m_clientBookOpen = flag; }
    void SetWndPos() override;
    void TitleChanged() override;

    bool IsCloseFromClient() const { return m_closeFromClient; }
    bool IsClientBookOpen() const { return m_clientBookOpen; }
    FormViewWidget& View() { return *m_viewWidget; }
    QToolBar& ToolBar() { return *m_toolBar; }

    // The commands of the menu and the toolbar.
    void OnOptions();
    void OnHelpFinder() { m_helpFinder.ShowHelp(); }
    void OnAppAbout();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void CreateMenu();
    void CreateToolBar();
    QAction* Command(const char* text, const char* tip);

    CVorlatixDoc& m_doc;
    CVorlatixView& m_view;
    Prompter& m_prompter;
    HelpFinder m_helpFinder;
    FormViewWidget* m_viewWidget;
    QToolBar* m_toolBar = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_options = nullptr;
    QAction* m_helpTopics = nullptr;
    // A command that nothing handles, shown disabled.
    QAction* m_unhandled = nullptr;
    bool m_iconsSet = false;
    std::function<void()> m_closed;
    bool m_closeFromClient = false;
    bool m_clientBookOpen = false;
};
