// orvo-provider-check MODULE URL: runs the conformance checks of docs/transport.md against a
// transport module and a URL it serves. One line per check, then "N passed, M failed"; exit
// status 0 when every check holds, 1 when one fails, 2 for wrong arguments or a module that does
// not load.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include <orvo/platform/win32_names.h>

#include "check.h"

namespace orvo::check {

// Helpers shared by the checks, and the program that runs them. main turns the command line into
// Options, loads the module and puts its factory into the Context that each check receives. It
// then joins the three groups of checks into one list and runs them in order on its own thread
// through runOne, which turns whatever a check throws into text. A Watchdog thread runs alongside;
// main calls begin before each check, and if the next begin or the destructor comes too late, the
// watchdog prints the result itself and ends the process.
std::string codeList(const std::vector<int>& codes) {
  std::ostringstream out;
  out << '[';
  // Codes 3 and 7 give "[3 7]"; no codes give "[]".
  for (std::size_t i = 0; i < codes.size(); ++i) out << (i == 0 ? "" : " ") << codes[i];
  out << ']';
  return out.str();
}

SessionRef openLoggedOn(ITransportProvider& provider, const Context& context,
                        IMessageListener* messages, ISessionStatusListener* statuses) {
  // The SessionRef owns the session from here on, so it is released even when logon throws. That
  // exception is not caught here and reaches the calling check.
  SessionRef session(provider.openSession(context.params(), messages, statuses));
  require(session != nullptr, "openSession returned null");
  session->logon(context.pinOrNull());
  return session;
}

// Only IllegalRequestException counts as a missing capability and becomes a skip. Anything else
// ping throws goes on to the caller. The exception arrives as a pointer, so it is deleted here
// before the skip is thrown.
void askForMessage(ITransportSession& session) {
  try {
    session.ping();
  } catch (IllegalRequestException* e) {
    delete e;
    throw CheckSkipped("the provider has no test requests (ping) to make a message arrive");
  }
}

namespace {

const char* const kUsage =
    "usage: orvo-provider-check MODULE URL [options]\n"
    "       orvo-provider-check --help\n"
    "Runs the rules that hold for every transport provider against the module and a URL it\n"
    "serves, one check at a time, and prints one line per check (PASS, FAIL with the reason,\n"
    "or SKIP), then the counts. Exit status: 0 every check holds, 1 some check fails, 2 the\n"
    "module cannot be loaded or the command line is wrong.\n"
    "arguments:\n"
    "  MODULE  the transport module: a path, or a name found on the loader's path or in the\n"
    "          module folder (orvo_loopback.dll, orvo_fix_transport.dll)\n"
    "  URL     a connection URL the provider serves (loopback:localhost:7000)\n"
    "options:\n"
    "  --uid UID            user id to log on with (default orvo-check)\n"
    "  --password-env NAME  read the password from environment variable NAME\n"
    "  --pin PIN            PIN for trading sessions that need one\n"
    "  --secure             open secure connections\n"
    "  --param NAME=VALUE   an optional parameter of the connection (repeatable)\n"
    "  --timeout SECONDS    the most one check may take before the run fails (default 60)\n"
    "  --filter TEXT        run only the checks whose name contains TEXT\n"
    "  --skip TEXT          leave out the checks whose name contains TEXT (repeatable)\n";

// parse fills everything except context.factory, which stays null until main has loaded the
// module.
struct Options {
  std::string module;
  std::string filter;
  std::vector<std::string> skipped;
  long timeoutSeconds = 60;
  Context context;
};

bool parse(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  options.context.uid = "orvo-check";
  options.context.password = "orvo-check-password";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches none of the value branches and falls
    // through to the '-' test, which rejects it. The ++i in each branch consumes the value, so the
    // loop doesn't see it as an argument of its own.
    const bool hasValue = i + 1 < argc;
    if (arg == "--uid" && hasValue) {
      options.context.uid = argv[++i];
    } else if (arg == "--password-env" && hasValue) {
      const char* value = std::getenv(argv[++i]);
      if (value == nullptr) {
        std::cerr << "orvo-provider-check: environment variable " << argv[i] << " is not set\n";
        return false;
      }
      options.context.password = value;
    } else if (arg == "--pin" && hasValue) {
      options.context.pin = argv[++i];
    } else if (arg == "--secure") {
      options.context.secure = true;
    } else if (arg == "--param" && hasValue) {
      const std::string parameter = argv[++i];
      const std::size_t equals = parameter.find('=');
      // The split is at the first '=', so "A=B=C" gives name "A" and value "B=C". "A=" is accepted
      // with an empty value, while "=B" and "A" are rejected.
      if (equals == std::string::npos || equals == 0) return false;
      options.context.optional.emplace_back(parameter.substr(0, equals),
                                            parameter.substr(equals + 1));
    } else if (arg == "--timeout" && hasValue) {
      options.timeoutSeconds = std::strtol(argv[++i], nullptr, 10);
      // strtol returns 0 for text that doesn't start with a number, so this test rejects that as
      // well as zero and negative values.
      if (options.timeoutSeconds <= 0) return false;
    } else if (arg == "--filter" && hasValue) {
      options.filter = argv[++i];
    } else if (arg == "--skip" && hasValue) {
      options.skipped.emplace_back(argv[++i]);
    } else if (!arg.empty() && arg[0] == '-') {
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return false;
  options.module = positional[0];
  options.context.url = positional[1];
  return true;
}

// Fails the whole run when one check hangs: a blocked thread cannot be taken back.
class Watchdog {
 public:
  explicit Watchdog(long seconds) : seconds_(seconds), thread_([this] { watch(); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      // The lock must be given up before join: watch needs the mutex to return from its wait, and
      // would otherwise never finish.
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Starts the time limit anew for one check. The counts are copied under the mutex because the
  // watchdog thread can't read main's own variables safely. The name is kept as a pointer and must
  // stay valid until the next begin or the destructor.
  void begin(const char* name, int passed, int failed) {
    const std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    passed_ = passed;
    failed_ = failed;
    ++generation_;
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ended_) {
      const long generation = generation_;
      // A true result means a new check began or the run ended, so the loop starts over with a
      // full time limit. With 60 seconds, a check that begins 20 seconds into the wait still gets
      // its own 60. Comparing generations keeps spurious wakeups from counting as progress.
      if (changed_.wait_for(lock, std::chrono::seconds(seconds_),
                            [&] { return ended_ || generation_ != generation; })) {
        continue;
      }
      // No check has begun yet, so there is nothing to blame.
      if (name_ == nullptr) continue;
      // The hanging check is counted here: after 12 passed and 1 failed, this prints "12 passed, 2
      // failed".
      std::printf("FAIL  %s: did not end within %ld s (blocked?)\n%d passed, %d failed\n", name_,
                  seconds_, passed_, failed_ + 1);
      // _Exit runs no destructors and need not flush stdio, so the output is flushed first.
      std::fflush(stdout);
      std::_Exit(1);
    }
  }

  const long seconds_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* name_ = nullptr;
  int passed_ = 0;
  int failed_ = 0;
  long generation_ = 0;
  bool ended_ = false;
  // Declared last so that the mutex, condition variable and state exist before the thread starts
  // using them.
  std::thread thread_;
};

// Runs one check; the failure's text, or empty when it held. Sets skipped for a check that does
// not apply.
std::string runOne(const Check& check, const Context& context, std::string& skipped) {
  // CheckSkipped and CheckFailure derive from std::runtime_error, so their handlers must stand
  // before std::exception. main tells the outcomes apart by which text is non-empty, so a check
  // must throw with a message.
  try {
    check.run(context);
    return "";
  } catch (const CheckSkipped& e) {
    skipped = e.what();
    return "";
  } catch (const CheckFailure& e) {
    return e.what();
  } catch (GenericException* e) {
    std::string message =
        std::string("unexpected exception: ") + (e->getMessage() != nullptr ? e->getMessage() : "");
    delete e;
    return message;
  } catch (const std::exception& e) {
    return std::string("unexpected exception: ") + e.what();
  } catch (...) {
    return "unexpected exception of an unknown type";
  }
}

}  // namespace
}  // namespace orvo::check

int main(int argc, char** argv) {
  using namespace orvo::check;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage;
    return 0;
  }
  Options options;
  if (!parse(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  HMODULE module = LoadLibraryA(options.module.c_str());
  if (module == nullptr) {
    std::printf("FAIL  the module loads: %s cannot be loaded\n0 passed, 1 failed\n",
                options.module.c_str());
    return 2;
  }
  using AnyFunction = void (*)();
  // The cast goes through void (*)(), which GCC accepts as a generic function pointer type in its
  // cast warnings.
  options.context.factory = reinterpret_cast<TransportProviderFactory>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
  if (options.context.factory == nullptr) {
    std::printf("FAIL  the module exports %s: it does not\n0 passed, 1 failed\n",
                ITransportProvider::FACTORY_ENTRY);
    return 2;
  }

  GenericSessionStatus::initMessageTable();
  std::vector<Check> checks = providerChecks();
  for (auto* group : {&sessionChecks, &listenerChecks}) {
    for (Check& check : (*group)()) checks.push_back(std::move(check));
  }
  int passed = 0;
  int failed = 0;
  {
    // The inner block ends the watchdog before the final counts are printed, so only one of the
    // two prints them.
    Watchdog watchdog(options.timeoutSeconds);
    for (const Check& check : checks) {
      if (!options.filter.empty() && std::strstr(check.name, options.filter.c_str()) == nullptr) {
        continue;
      }
      // Checks dropped by the filter leave no line, while those matched by --skip print one.
      // Neither kind is counted.
      if (std::any_of(options.skipped.begin(), options.skipped.end(), [&](const std::string& text) {
            return std::strstr(check.name, text.c_str()) != nullptr;
          })) {
        std::printf("SKIP  %s: left out by --skip\n", check.name);
        continue;
      }
      watchdog.begin(check.name, passed, failed);
      std::string skipped;
      const std::string failure = runOne(check, options.context, skipped);
      if (!failure.empty()) {
        std::printf("FAIL  %s: %s\n", check.name, failure.c_str());
        ++failed;
      } else if (!skipped.empty()) {
        std::printf("SKIP  %s: %s\n", check.name, skipped.c_str());
      } else {
        std::printf("PASS  %s\n", check.name);
        ++passed;
      }
      // Flushed after each check so that finished results are not lost if a later one crashes the
      // process.
      std::fflush(stdout);
    }
  }
  GenericSessionStatus::clearMessageTable();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
