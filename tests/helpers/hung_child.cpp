// Started by the hang-watch tests: waits for ever, as a hung process does.
//   kalvo_hung_child jack    inside a function named as libjack's client close
//   kalvo_hung_child other   inside a function of another name
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Only the name matters: a hang in libjack shows so in the process's stacks.
extern "C" [[gnu::noinline]] int jack_client_close (void*)
{
    for (;;)
        ::pause();
}

namespace
{
[[gnu::noinline]] int waitForever()
{
    for (;;)
        ::pause();
}
} // namespace

int main (int argc, char** argv)
{
    const bool inJack = argc > 1 && std::strcmp (argv[1], "jack") == 0;
    std::puts ("waiting");
    std::fflush (stdout);
    return inJack ? jack_client_close (nullptr) : waitForever();
}
