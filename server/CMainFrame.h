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
    void SetClosedHandler(std::function<void()> closed) { closed_ = std::move(closed); }

    // What the client sets.
    void CloseFromClient() override;
    void SetFromClient(bool flag) override { closeFromClient_ = flag; }
    void SetClientOpen(bool flag) override { clientBookOpen_ = flag; }
    void SetWndPos() override;
    void TitleChanged() override;

    bool IsCloseFromClient() const { return closeFromClient_; }
    bool IsClientBookOpen() const { return clientBookOpen_; }
    FormViewWidget& View() { return *viewWidget_; }
    QToolBar& ToolBar() { return *toolBar_; }

    // The commands of the menu and the toolbar.
    void OnOptions();
    void OnHelpFinder() { helpFinder_.ShowHelp(); }
    void OnAppAbout();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateMenu();
    void CreateToolBar();
    QAction* Command(const char* text, const char* tip);

    CVorlatixDoc& doc_;
    CVorlatixView& view_;
    Prompter& prompter_;
    HelpFinder helpFinder_;
    FormViewWidget* viewWidget_;
    QToolBar* toolBar_ = nullptr;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* options_ = nullptr;
    QAction* helpTopics_ = nullptr;
    std::function<void()> closed_;
    bool closeFromClient_ = false;
    bool clientBookOpen_ = false;
};
