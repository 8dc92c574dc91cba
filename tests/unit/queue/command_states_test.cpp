/*
 * Drives CommandStates through scripted steps on a PhotoQueue built over a fake UI and a fake
 * host, and checks the transfer, remove and include flags two ways: as returned by states() and as
 * last pushed to the listener. Every case gets a fresh Fixture, so Ids, file numbers and telling
 * counts start at zero. The expectations follow one set of rules. Remove follows the current row's
 * state. Transfer needs pending entries and no run in progress. Include follows the gallery
 * selection and the runStarted/runReturned calls. The later tests check that the rules run at
 * every table signal, that a new listener hears at once, and that a destroyed CommandStates stops
 * listening.
 */
#include "queue/command_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queue/photo_queue.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"

namespace pelicarta {
namespace {

using States = CommandStates::States;

// What happens to the queue, the gallery box and the run, one step at a time.
enum class Step {
    Add,          // AddFile: a waiting row, current, with its pending entry
    CurrentDone,  // the run marks the current row
    CurrentError,
    CurrentSending,
    FirstCurrent,   // the user moves to the first row
    BusyPass,       // a change signal while QueueBusy is set
    PopPending,     // the run takes the front entry
    RemoveCurrent,  // the current row is deleted; FPending keeps its entry
    Clear,          // FPending emptied, the table closed and opened
    ChooseGallery,  // the selection rule with an entry selected
    ChooseNothing,  // the selection rule with the box empty
    RunStarts,
    RunReturns,  // the run returned with a gallery selected
    RunReturnsNoGallery,
};

// One scenario: its steps are applied in order to a fresh Fixture, then the three flags are
// compared.
struct Case {
    const char* name;
    std::vector<Step> steps;
    States expected;  // transfer, remove, include
};

// Members initialize in declaration order, so ui and host exist before queue is built from them,
// and queue exists before states is built from it.
class Fixture {
public:
    Fixture() : queue(ui, host), states(queue) {
        // The listener keeps the last States it was given and counts the calls, so tests can check
        // what was pushed as well as what is queried.
        states.setListener([this](const States& s) {
            told = s;
            ++tellings;
        });
        // The table is opened only after the listener is set, so every table signal from here on
        // reaches it.
        queue.table().open();
    }

    void run(Step step) {
        QueueTable& t = queue.table();
        switch (step) {
        case Step::Add:
            // The first Add gives "/fotos/1.jpg", the next "/fotos/2.jpg", and so on, all with
            // gallery 7.
            queue.AddFile("/fotos/" + std::to_string(++files) + ".jpg", 7);
            break;
        case Step::CurrentDone:
            t.setState(t.current(), stDone, "");
            break;
        case Step::CurrentError:
            // Only Estado matters to the rules; the message text just fills Msg.
            t.setState(t.current(), stError, "Sem conex\xE3o.");
            break;
        case Step::CurrentSending:
            t.setState(t.current(), stTransferring, "");
            break;
        case Step::FirstCurrent:
            t.setCurrent(0);
            break;
        case Step::BusyPass:
            // The refresh is sent with the busy flag set, then the flag is cleared again, so the
            // case shows the rules are not skipped while busy.
            t.setBusy(true);
            t.refresh();
            t.setBusy(false);
            break;
        case Step::PopPending:
            // FPending must not be empty here, because front() is called unchecked; passing the
            // front entry's own Id makes the pop take it.
            queue.popFrontIf(queue.pending().front().id);
            break;
        case Step::RemoveCurrent:
            // Only the table row goes; its entry stays in FPending, which keeps transfer on.
            t.remove(t.current());
            break;
        case Step::Clear:
            // FPending is emptied before the table reopens, so the signal sent by open() already
            // sees no entries.
            queue.pending().clear();
            t.close();
            t.open();
            break;
        case Step::ChooseGallery:
            states.selectionRuleRan(true);
            break;
        case Step::ChooseNothing:
            states.selectionRuleRan(false);
            break;
        case Step::RunStarts:
            states.runStarted();
            break;
        case Step::RunReturns:
            states.runReturned(true);
            break;
        case Step::RunReturnsNoGallery:
            states.runReturned(false);
            break;
        }
    }

    test::FakeUi ui;
    test::FakeQueueHost host;
    PhotoQueue queue;
    CommandStates states;
    States told;
    int tellings = 0;
    int files = 0;
};

// Joining the three flags into one string makes a failed comparison print all of them.
std::string show(const States& s) {
    return std::string("transfer ") + (s.transfer ? "on" : "off") + ", remove " +
           (s.remove ? "on" : "off") + ", include " + (s.include ? "on" : "off");
}

TEST(CommandStates, FollowTheQueueTheGalleryBoxAndTheRun) {
    using S = Step;
    // For example, "a run returns with FPending empty": ChooseGallery turns include on, Add gives
    // a waiting row and one entry, PopPending empties FPending, CurrentDone turns remove off, and
    // runReturned(true) leaves transfer off (no entries), remove off and include on.
    const std::vector<Case> cases = {
        {"empty table at the start", {}, {false, false, false}},
        {"a gallery chosen", {S::ChooseGallery}, {false, false, true}},
        {"the box emptied again", {S::ChooseGallery, S::ChooseNothing}, {false, false, false}},
        {"a waiting row", {S::Add}, {true, true, false}},
        {"current row done", {S::Add, S::CurrentDone}, {true, false, false}},
        {"current row in error", {S::Add, S::CurrentError}, {true, true, false}},
        {"current row being sent", {S::Add, S::CurrentSending}, {true, false, false}},
        {"only the current row counts",
         {S::Add, S::Add, S::CurrentDone, S::FirstCurrent},
         {true, true, false}},
        {"a done current row despite waiting rows",
         {S::Add, S::Add, S::FirstCurrent, S::CurrentDone},
         {true, false, false}},
        {"rules also run while the table is busy", {S::Add, S::BusyPass}, {true, true, false}},
        {"removal keeps FPending's entry", {S::Add, S::RemoveCurrent}, {true, false, false}},
        {"clear disables removal and transfer",
         {S::ChooseGallery, S::Add, S::Clear},
         {false, false, true}},
        {"a run starts", {S::ChooseGallery, S::Add, S::RunStarts}, {false, true, false}},
        {"rows change during a run",
         {S::ChooseGallery, S::Add, S::Add, S::RunStarts, S::CurrentSending},
         {false, false, false}},
        {"a file added during a run",
         {S::ChooseGallery, S::Add, S::RunStarts, S::Add},
         {false, true, false}},
        {"a gallery chosen during a run",
         {S::Add, S::RunStarts, S::ChooseGallery},
         {false, true, true}},
        {"a run returns with entries left",
         {S::ChooseGallery, S::Add, S::RunStarts, S::CurrentError, S::RunReturns},
         {true, true, true}},
        {"a run returns with FPending empty",
         {S::ChooseGallery, S::Add, S::RunStarts, S::PopPending, S::CurrentDone, S::RunReturns},
         {false, false, true}},
        {"a run returns with the box emptied",
         {S::ChooseGallery, S::Add, S::RunStarts, S::RunReturnsNoGallery},
         {true, true, false}},
        {"after the run the rules follow the table again",
         {S::Add, S::RunStarts, S::PopPending, S::RunReturns, S::Add},
         {true, true, true}},
    };
    // Each case gets its own Fixture, so no state carries over between cases.
    for (const Case& c : cases) {
        Fixture f;
        for (const Step step : c.steps) f.run(step);
        EXPECT_EQ(show(f.states.states()), show(c.expected)) << c.name;
        // The pushed value must match too, not only the queried one.
        EXPECT_EQ(show(f.told), show(c.expected)) << c.name << ": the listener was told";
    }
}

// Rows appended straight to the table, FPending filled by hand: the rules
// read both at every change signal, also while the table is busy.
TEST(CommandStates, RunOnEveryChangeAlsoWhileBusy) {
    Fixture f;
    QueueTable& table = f.queue.table();
    EXPECT_FALSE(f.states.states().remove);
    EXPECT_FALSE(f.states.states().transfer);
    QueueRow row;
    row.Id = 1;
    row.Arquivo = "/fotos/x.jpg";
    row.Estado = stWaiting;
    // The append's signals reach the rules: the waiting current row enables remove, and the empty
    // FPending keeps transfer off.
    table.append(row);
    EXPECT_TRUE(f.told.remove);
    EXPECT_FALSE(f.told.transfer);  // nothing pending yet
    f.queue.pending().push_back({"/fotos/x.jpg", 1});
    // Filling FPending by hand sends no signal, so the refresh is what makes the rules look again.
    table.refresh();
    EXPECT_TRUE(f.told.transfer);
    // With a run in progress, a transferring current row turns both flags off.
    f.states.runStarted();
    table.setState(0, stTransferring, "");
    EXPECT_FALSE(f.told.remove);
    EXPECT_FALSE(f.told.transfer);
    // Once the run has returned, transfer follows FPending again.
    f.states.runReturned(false);
    table.setBusy(true);
    // The count taken before the change shows a busy table still notifies the rules.
    const int before = f.tellings;
    table.setState(0, stError, "falhou");
    EXPECT_GT(f.tellings, before);
    EXPECT_TRUE(f.told.remove);
    EXPECT_TRUE(f.told.transfer);
    table.setBusy(false);
    // Close and open empty the table but leave FPending alone, so remove goes off while transfer
    // stays on.
    table.close();
    table.open();
    EXPECT_FALSE(f.told.remove);
    EXPECT_TRUE(f.told.transfer);  // entries of removed rows may still be pending
}

TEST(CommandStates, TheRunIsInProgressFromItsStartUntilItReturned) {
    Fixture f;
    EXPECT_FALSE(f.states.runInProgress());
    f.run(Step::RunStarts);
    EXPECT_TRUE(f.states.runInProgress());
    f.run(Step::RunReturns);
    EXPECT_FALSE(f.states.runInProgress());
}

// setListener calls the new listener at once with the current flags, here all on after a gallery
// choice and an add.
TEST(CommandStates, ANewListenerIsToldTheStatesAtOnce) {
    Fixture f;
    f.run(Step::ChooseGallery);
    f.run(Step::Add);
    States seen;
    f.states.setListener([&](const States& s) { seen = s; });
    EXPECT_EQ(show(seen), show({true, true, true}));
}

TEST(CommandStates, StopFollowingTheTableOnceDestroyed) {
    test::FakeUi ui;
    test::FakeQueueHost host;
    PhotoQueue queue(ui, host);
    int tellings = 0;
    {
        // states lives only in this block; tellings is declared outside and still exists after
        // states is destroyed.
        CommandStates states(queue);
        states.setListener([&](const States&) { ++tellings; });
    }
    // After destruction, neither open() nor AddFile may reach the old listener.
    const int before = tellings;
    queue.table().open();
    queue.AddFile("/fotos/a.jpg", 7);
    EXPECT_EQ(tellings, before);
}

}  // namespace
}  // namespace pelicarta
