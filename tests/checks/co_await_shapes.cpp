// What GCC 12 makes of the shapes a co_await takes, on QCoro's Task: the shapes
// co_await_temporaries lets through must keep every object balanced, and the
// shapes it refuses are the ones that do not.
//
//   co_await_shapes           runs the shapes the check lets through, each with an
//                             awaited coroutine that ends at once or after a
//                             suspension, with a value or a throw; exits 1 when
//                             one of them made an object it did not destroy once
//   co_await_shapes refused   runs the shapes the check refuses where they go
//                             wrong without ending the program, and counts
//                             those that did
//
// An awaited coroutine takes a counted object by value, so its frame is freed
// exactly when that copy is destroyed; under the sanitizers a double free or a
// leaked frame is a report of its own.
#include <coroutine>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QCoroTask>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int made = 0;
int destroyed = 0;

// Counts itself and nothing more: a double destruction shows in the counts
// instead of ending the program.
struct Counted {
    Counted() { ++made; }
    Counted(const Counted &) { ++made; }
    Counted(Counted &&) noexcept { ++made; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { ++destroyed; }
};

// Holds memory too, for the sanitizers to watch.
struct Held : Counted {
    std::string text = std::string(64, 'x');
};

std::deque<std::coroutine_handle<>> resumable;

struct Later {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { resumable.push_back(waiting); }
    void await_resume() const noexcept {}
};

void drain()
{
    while (!resumable.empty()) {
        const std::coroutine_handle<> next = resumable.front();
        resumable.pop_front();
        next.resume();
    }
}

bool suspends = false;
bool throws = false;

QCoro::Task<int> awaited(Held held)
{
    if (suspends) {
        Later later;
        co_await later;
    }
    if (throws)
        throw std::runtime_error("refused");
    co_return int(held.text.size());
}

QCoro::Task<> awaitedVoid(Held held)
{
    if (suspends) {
        Later later;
        co_await later;
    }
    if (throws)
        throw std::runtime_error("refused");
    (void)held;
}

// The shapes the check lets through, each the first statement of its coroutine
// where that matters.
QCoro::Task<int> statement(Held held)
{
    co_await awaitedVoid(held);
    co_return 0;
}

QCoro::Task<int> declaration(Held held)
{
    const int size = co_await awaited(held);
    co_return size;
}

QCoro::Task<int> assignment(Held held)
{
    int size = 0;
    size = co_await awaited(held);
    co_return size;
}

QCoro::Task<int> returned(Held held) { co_return co_await awaited(held) + 1; }

QCoro::Task<int> loopCondition(Held held)
{
    int rounds = 0;
    while (co_await awaited(held) > 0) {
        if (++rounds == 2)
            break;
    }
    co_return rounds;
}

QCoro::Task<int> namedValueThenCondition(Held held)
{
    const int size = co_await awaited(held);
    if (size > 0)
        co_return 1;
    co_return 0;
}

// As guarded::run awaits the task its caller makes.
QCoro::Task<int> callable(Held held)
{
    const std::function<QCoro::Task<int>()> task = [held] { return awaited(held); };
    std::optional<int> result;
    result.emplace(co_await task());
    co_return *result;
}

// The shapes the check refuses, which is why the check skips this file. The
// two conditions declare no variable of their own: where GCC 12 goes wrong.
QCoro::Task<int> ifCondition(Held held)
{
    if (co_await awaited(held))
        co_return 1;
    co_return 0;
}

QCoro::Task<int> switchCondition(Held held)
{
    switch (co_await awaited(held)) {
    case 0:
        co_return 0;
    default:
        co_return 1;
    }
}

struct Awaiter {
    Counted member;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { resumable.push_back(waiting); }
    int await_resume() const noexcept { return 1; }
};

QCoro::Task<int> bracedAwaiter(Held)
{
    const int one = co_await Awaiter{Counted()};
    co_return one;
}

struct Options {
    Counted counted;
    bool danger = false;
};

QCoro::Task<int> takesOptions(Options options)
{
    if (suspends) {
        Later later;
        co_await later;
    }
    co_return options.danger ? 1 : 0;
}

QCoro::Task<int> bracedArgument(Held)
{
    const int danger = co_await takesOptions({.danger = true});
    co_return danger;
}

// Parameters with defaults, as the gateway's submit has for its files: a caller
// that leaves them out has the defaults built in the awaited call. Built by
// the type's name or std::nullopt they are sound; braces are not.
QCoro::Task<int> takesDefaulted(Held held, std::optional<Held> extra = std::nullopt, Options options = Options())
{
    if (suspends) {
        Later later;
        co_await later;
    }
    if (throws)
        throw std::runtime_error("refused");
    co_return int(held.text.size()) + (extra ? 1 : 0) + (options.danger ? 1 : 0);
}

QCoro::Task<int> defaultedArgument(Held held)
{
    const int size = co_await takesDefaulted(held);
    co_return size;
}

QCoro::Task<int> defaultedArgumentStatement(Held held)
{
    co_await takesDefaulted(held);
    co_return 0;
}

QCoro::Task<int> takesBracedDefault(Held held, Options options = {})
{
    co_return int(held.text.size()) + (options.danger ? 1 : 0);
}

QCoro::Task<int> bracedDefault(Held held)
{
    const int size = co_await takesBracedDefault(held);
    co_return size;
}

using Shape = QCoro::Task<int> (*)(Held);

QCoro::Task<> drive(Shape shape, bool &failed)
{
    try {
        auto task = shape(Held());
        co_await std::move(task);
    } catch (const std::runtime_error &) {
        failed = true;
    }
}

// Runs one shape to its end: true when every object it made was destroyed once.
bool balanced(Shape shape, bool suspend, bool fail)
{
    suspends = suspend;
    throws = fail;
    made = destroyed = 0;
    bool failed = false;
    {
        auto task = drive(shape, failed);
        drain();
    }
    drain();
    return made == destroyed && failed == fail;
}

} // namespace

int main(int argc, char **argv)
{
    // Unbuffered: the leak check ends a run of the refused shapes before stdio is flushed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const bool refusedOnes = argc > 1 && std::string(argv[1]) == "refused";
    if (!refusedOnes) {
        const std::pair<const char *, Shape> sound[] = {
            {"a statement", statement},
            {"a declaration", declaration},
            {"an assignment", assignment},
            {"a return", returned},
            {"a loop condition", loopCondition},
            {"a named value, then its condition", namedValueThenCondition},
            {"a callable's task", callable},
            {"a declaration, with arguments defaulted by name", defaultedArgument},
            {"a statement, with arguments defaulted by name", defaultedArgumentStatement},
        };
        int unbalanced = 0;
        for (const auto &[name, shape] : sound) {
            for (const bool suspend : {false, true}) {
                for (const bool fail : {false, true}) {
                    if (balanced(shape, suspend, fail))
                        continue;
                    ++unbalanced;
                    std::printf("unbalanced: co_await f(names) in %s, %s, %s\n", name,
                                suspend ? "after a suspension" : "at once", fail ? "thrown" : "returned");
                }
            }
        }
        if (unbalanced) {
            std::printf("%d runs of the shapes the check lets through left objects unbalanced\n", unbalanced);
            return 1;
        }
        std::printf("co_await shapes: every shape the check lets through is balanced\n");
        return 0;
    }
    // Each where it goes wrong without a crash: a condition's awaited frame
    // that never suspends (after a suspension, resuming it crashes), braced
    // temporaries counted without memory of their own. The frames the
    // conditions leave behind are what they show, not a leak to report.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const std::pair<const char *, Shape> refused[] = {
        {"in an if condition", ifCondition},
        {"in a switch condition", switchCondition},
        {"of a braced awaiter", bracedAwaiter},
        {"with a braced argument", bracedArgument},
        {"with a braced default argument", bracedDefault},
    };
    int unsound = 0;
    for (const auto &[name, shape] : refused) {
        const bool ok = balanced(shape, false, false);
        std::printf("co_await %s: made %d, destroyed %d: %s\n", name, made, destroyed, ok ? "balanced" : "unsound");
        unsound += !ok;
    }
    std::printf("%d of %zu refused shapes unsound\n", unsound, std::size(refused));
    return 0;
}
