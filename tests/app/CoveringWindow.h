#pragma once

namespace kalvo::test
{

/** Another program's window, opened over everything on the test's display, as a
    user's browser covers the application. */
class CoveringWindow
{
public:
    CoveringWindow();
    ~CoveringWindow();

    /** The X window; 0 when there is no display. */
    unsigned long getId() const noexcept { return window; }

private:
    void* display = nullptr;
    unsigned long window = 0;

    CoveringWindow (const CoveringWindow&) = delete;
    CoveringWindow& operator= (const CoveringWindow&) = delete;
};

} // namespace kalvo::test
