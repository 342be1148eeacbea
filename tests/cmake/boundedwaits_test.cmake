# Every wait of a test is bounded: on the event loop through serveuntil,
# startprocess and endprocess (tests/support/eventwait.h), on a program
# through runtool and on a forked child through waitforchild
# (tests/support/testsupport.h), on a message box through TAnsweredBoxes
# (tests/support/messageboxes.h). Those three files are the only ones that
# may wait themselves; a raw wait anywhere else under tests/ is named here,
# with its file and line, and fails the run. A plain processEvents(), which
# handles what is pending and returns, is no wait.
#   cmake -DTESTS=<tests folder> -P boundedwaits_test.cmake
#   cmake -DPROBES=<scratch folder> -P boundedwaits_test.cmake
# The second writes a probe file for every spelling of a raw wait and one of
# spellings that are none, and checks that exactly the former are named.
cmake_minimum_required(VERSION 3.25)

set(helperfiles support/eventwait.h support/testsupport.cpp support/messageboxes.h)

# What a raw wait looks like: a blocking wait of Qt (a process, a socket, a
# future, a signal spy), a sleep of QTest, an event loop served until
# something comes, a nested event loop (a dialog's, a menu's, a loop's
# exec()), a program run to its end, a wait for a child process.
set(rawwaits
  "waitFor[A-Z][A-Za-z]*[ \t]*\\("
  "qWait"
  "WaitForMoreEvents"
  "QEventLoop[ \t]+[A-Za-z_]"
  "(\\.|->)[ \t]*(exec|wait)[ \t]*\\("
  "QProcess::execute"
  "(^|[^A-Za-z0-9_])wait(pid|id)[ \t]*\\("
)

include("${CMAKE_CURRENT_LIST_DIR}/sourcelines.cmake")
set(sourceglobs "*.cpp" "*.h" "*.c")

if(DEFINED TESTS)
  patternlinesbelow("${TESTS}" sourceglobs helperfiles rawwaits found)
  if(found)
    list(LENGTH found count)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "${count} raw waits in the tests; wait through the bounded helpers "
                        "(tests/support/eventwait.h, testsupport.h) instead:\n  ${shown}")
  endif()
  message(STATUS "No raw wait in the tests.")
elseif(DEFINED PROBES)
  file(REMOVE_RECURSE "${PROBES}")
  set(waits
    "process.waitForFinished(60000)"
    "ASSERT_TRUE(p.waitForStarted())"
    "socket->waitForConnected (1000)"
    "future.waitForFinished()"
    "QTest::qWait(100)"
    "QTest::qWaitFor([&] { return done == 1 })"
    "QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents)"
    "QEventLoop loop"
    "dialog.exec()"
    "menu->exec( )"
    "spy.wait(5000)"
    "ready.wait(lock)"
    "QProcess::execute(\"pasmo\", arguments)"
    "waitpid(child, &status, 0)"
    "::waitpid(child, nullptr, 0)"
    "waitid(P_PID, id_t(child), &info, WEXITED)"
  )
  writeprobes("${PROBES}" probes wait waits expected)
  # What is no wait: a pass of the events, the bounded helpers, a comment,
  # names that only look alike, and the helpers' own files.
  file(WRITE "${PROBES}/probes/nowait.cpp" [=[
QCoreApplication::processEvents();
QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
ASSERT_TRUE(serveuntil([&] { return done; }));
ASSERT_TRUE(waitforchild(child, status));
ASSERT_TRUE(startprocess(child, program, {}));
endprocess(child);
EXPECT_EQ(runtool({"tzxlist", name}), 0);
runmodal(dialog);
// waitpid and process.waitForFinished() said in a comment
const int waited = mywaitpid(3);
int result = box.execute();
]=])
  foreach(helper IN LISTS helperfiles)
    file(WRITE "${PROBES}/${helper}" "QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);\n")
  endforeach()
  patternlinesbelow("${PROBES}" sourceglobs helperfiles rawwaits found)
  expectnamed(found expected "raw waits")
else()
  message(FATAL_ERROR "Give -DTESTS=<tests folder> or -DPROBES=<scratch folder>.")
endif()
