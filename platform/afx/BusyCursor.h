// The framework's counted wait cursor. Each piece of work that may take a while begins a level and ends
// it when done; the cursor shows while any level is open, so nested work keeps it up until the outermost
// level ends. An end without a matching begin leaves the count at 0 rather than below it, so that it
// cannot swallow the level of the next piece of work.
#pragma once

class BusyCursor {
  public:
    BusyCursor() = default;
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    virtual ~BusyCursor() = default;

    void Begin();
    void End();
    int GetLevel() const { return m_level; }

  protected:
    // Called when the first level begins (TRUE) and when the last one ends (FALSE); a window puts its
    // cursor up and down here. Without a window there is nothing to show.
    virtual void Show(bool) {}

  private:
    int m_level = 0;
};
