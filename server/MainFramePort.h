// What the automation object asks of the main window: the client's close flags, its placement and its
// caption. The dispatch table talks to this, so the document and its table stay free of the window system.
#pragma once

class MainFramePort {
  public:
    virtual ~MainFramePort() = default;
    // The client ends the server: the window closes without asking anything.
    virtual void CloseFromClient() = 0;
    virtual void SetFromClient(bool flag) = 0;
    virtual void SetClientOpen(bool flag) = 0;
    // At the top left of the screen, its full width and half its height, shown and on top.
    virtual void SetWndPos() = 0;
    // The document's title changed: the caption follows it.
    virtual void TitleChanged() = 0;
};
