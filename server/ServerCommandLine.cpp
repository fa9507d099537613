/*
 * Implements the velserver command line. Parse splits the arguments into words and value options,
 * and RunServerCommandLine dispatches on the first words. Each command checks with AllowOnly which
 * options it accepts before opening the database. User commands read passwords from the given
 * stream, with echo off when interactive, and store only their hashes. serve blocks the
 * termination signals, runs the server on the calling thread, and stops it from a thread that
 * waits for those signals.
 */
#include "ServerCommandLine.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "PasswordHash.h"
#include "ScheduleServer.h"
#include "ServerStore.h"
#include "model/ShiftJis.h"

namespace vel {

namespace {

// The port serve uses when --listen does not give one.
constexpr int kDefaultPort = 7227;

const char* const kUsage =
    "usage:\n"
    "  velserver serve --db FILE [--listen [HOST:]PORT] [--idle-timeout SECONDS]\n"
    "                  [--max-connections N] [--sync-margin SECONDS] [--max-upload-mb N]\n"
    "                  [--password-checks N]\n"
    "  velserver user add NAME [--display TEXT] [--hash-cost interactive|min] --db FILE\n"
    "  velserver user passwd NAME [--hash-cost interactive|min] --db FILE\n"
    "  velserver user list --db FILE\n"
    "  velserver grant NAME OTHER --db FILE    (NAME may add, change and delete OTHER's items)\n"
    "  velserver revoke NAME OTHER --db FILE\n"
    "\n"
    "Passwords are read from standard input, one line each.\n"
    "serve listens on 127.0.0.1:7227 unless --listen says otherwise; PORT 0 picks a free port.\n"
    "See docs/server.md.\n";

// Kept apart from other errors so that RunServerCommandLine adds the usage text and returns 2 for
// it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options, each taking a value; AllowOnly says which command takes which.
const std::set<std::string> kValueOptions = {
    "--db",        "--listen",        "--idle-timeout", "--max-connections", "--sync-margin",
    "--max-upload-mb", "--display",   "--hash-cost",    "--password-checks",
};

// words holds the positional arguments in order, and options maps each option name to its single
// value.
struct ParsedArgs {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;

    std::optional<std::string> Get(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
};

ParsedArgs Parse(const std::vector<std::string>& args) {
    ParsedArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a;
            std::optional<std::string> value;
            // Split at the first '=', so --display=a=b gives the value a=b.
            if (const auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            }
            // help is put first, so it wins wherever --help or -h appears.
            if (name == "--help") {
                parsed.words.insert(parsed.words.begin(), "help");
                continue;
            }
            if (!kValueOptions.count(name)) throw UsageError("unknown option " + name);
            if (!value) {
                // The next argument is taken as the value whatever it looks like, so --db --listen
                // sets --db to "--listen".
                if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
                value = args[++i];
            }
            // Rejected in either form, so --db=a --db b is an error too.
            if (parsed.options.count(name)) throw UsageError(name + " given twice");
            parsed.options[name] = *value;
        } else if (a == "-h") {
            parsed.words.insert(parsed.words.begin(), "help");
        } else {
            parsed.words.push_back(a);
        }
    }
    return parsed;
}

// Any option given that is not listed for the command is an error. A listed option may still be
// absent.
void AllowOnly(const ParsedArgs& args, std::initializer_list<const char*> allowed) {
    for (const auto& [name, value] : args.options) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || name == a;
        if (!ok) throw UsageError(name + " does not apply to this command");
    }
}

long ParseNumber(const std::string& text, const std::string& option, long min, long max) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts no '+' and no spaces, and the whole text must be consumed. "30s" fails,
    // and "-5" parses but then fails the range.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        throw UsageError(option + " wants a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not \"" + text + "\"");
    }
    return value;
}

std::string RequireDb(const ParsedArgs& args) {
    const auto db = args.Get("--db");
    // An empty value, as from --db=, counts as missing.
    if (!db || db->empty()) throw UsageError("--db FILE is required");
    return *db;
}

// A text the client can send and show: no control characters, and one that
// survives the trip through CP932 unchanged.
std::optional<std::string> TextProblem(const std::string& text) {
    for (const unsigned char c : text) {
        // Only single bytes are looked at here. Bytes of 0x80 and above are left to the round trip
        // below.
        if (c < 0x20 || c == 0x7F) return "contains a control character";
    }
    // Converting to Shift-JIS and back must give the same text, so anything lost or changed on the
    // way is refused.
    if (FromShiftJis(ToShiftJis(text)) != text) return "has characters Shift-JIS cannot hold";
    return std::nullopt;
}

void CheckUserName(const std::string& name) {
    // Empty or all spaces, where find_first_not_of finds nothing.
    if (name.find_first_not_of(' ') == std::string::npos) throw UsageError("the user name must not be blank");
    if (const auto problem = TextProblem(name)) throw UsageError("the user name " + *problem);
}

// Turns terminal echo off for its lifetime and restores the saved settings afterwards. It stays
// inactive when not interactive or when the settings of standard input cannot be read. TCSAFLUSH
// drops any input still pending at the change.
class EchoOff {
public:
    explicit EchoOff(bool active) {
        if (!active || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    termios saved_{};
    bool active_ = false;
};

std::string ReadPasswordLine(std::istream& in, std::ostream& err, bool interactive, const char* prompt) {
    if (interactive) err << prompt << std::flush;
    std::string line;
    bool got;
    {
        // Scoped so that echo is back on before the newline below is written.
        EchoOff quiet(interactive);
        got = static_cast<bool>(std::getline(in, line));
    }
    // The user's Enter was not echoed, so the prompt line is ended here.
    if (interactive) err << "\n";
    if (!got) throw std::runtime_error("no password on standard input");
    // Strips the carriage return of a CRLF line, so piped text with such line ends gives the same
    // password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string ReadNewPassword(std::istream& in, std::ostream& err, bool interactive) {
    std::string password = ReadPasswordLine(in, err, interactive, "Password: ");
    if (password.empty()) throw std::runtime_error("the password must not be empty");
    if (const auto problem = TextProblem(password)) throw std::runtime_error("the password " + *problem);
    // Piped input gives one line per password. Only a terminal is asked twice.
    if (interactive && ReadPasswordLine(in, err, true, "Password again: ") != password) {
        throw std::runtime_error("the passwords differ");
    }
    return password;
}

HashCost CostOf(const ParsedArgs& args) {
    // Interactive unless --hash-cost says otherwise.
    HashCost cost = HashCost::Interactive;
    if (const auto text = args.Get("--hash-cost"); text && !ParseHashCost(*text, cost)) {
        throw UsageError("--hash-cost is interactive or min, not \"" + *text + "\"");
    }
    return cost;
}

UserAccount RequireUser(ServerStore& store, const std::string& name) {
    const auto user = store.FindUser(name);
    if (!user) throw std::runtime_error("no user \"" + name + "\"");
    return *user;
}

int UserAdd(const ParsedArgs& args, std::istream& in, std::ostream& out, std::ostream& err, bool interactive) {
    AllowOnly(args, {"--db", "--display", "--hash-cost"});
    // words[0] and words[1] are user and add, so three words means exactly one NAME.
    if (args.words.size() != 3) throw UsageError("user add takes one NAME");
    const std::string& name = args.words[2];
    CheckUserName(name);
    const std::string display = args.Get("--display").value_or(name);
    if (const auto problem = TextProblem(display)) throw UsageError("the display name " + *problem);
    const HashCost cost = CostOf(args);
    // Every argument has been checked before the database is opened here.
    ServerStore store(RequireDb(args));
    // Looked up before the password is read, so a taken name fails without a prompt. AddUser
    // giving no id is reported the same way.
    if (store.FindUser(name)) throw std::runtime_error("user \"" + name + "\" exists already");
    std::string password = ReadNewPassword(in, err, interactive);
    const std::string hash = HashPassword(password, cost);
    const auto id = store.AddUser(name, display, hash);
    if (!id) throw std::runtime_error("user \"" + name + "\" exists already");
    out << "added user " << name << " (UserID " << *id << ")\n";
    return 0;
}

int UserPasswd(const ParsedArgs& args, std::istream& in, std::ostream& out, std::ostream& err, bool interactive) {
    AllowOnly(args, {"--db", "--hash-cost"});
    if (args.words.size() != 3) throw UsageError("user passwd takes one NAME");
    const std::string& name = args.words[2];
    const HashCost cost = CostOf(args);
    ServerStore store(RequireDb(args));
    // An unknown name fails here, before any password is asked for.
    RequireUser(store, name);
    const std::string password = ReadNewPassword(in, err, interactive);
    if (!store.SetPasswordHash(name, HashPassword(password, cost))) {
        throw std::runtime_error("no user \"" + name + "\"");
    }
    out << "password of " << name << " changed\n";
    return 0;
}

int UserList(const ParsedArgs& args, std::ostream& out) {
    AllowOnly(args, {"--db"});
    if (args.words.size() != 2) throw UsageError("user list takes no further words");
    ServerStore store(RequireDb(args));
    const auto users = store.ListUsers();
    // Maps UserID to name, for showing the owners on whom a user holds grants.
    std::map<int, std::string> names;
    for (const auto& u : users) names[u.UserID] = u.UserName;
    // One tab-separated line per user. MayChange lists, comma-separated, the users whose schedules
    // this one may change.
    out << "UserID\tUserName\tDisplayName\tMayChange\n";
    for (const auto& u : users) {
        std::string mayChange;
        for (const int owner : store.GrantedOwners(u.UserID)) {
            if (!mayChange.empty()) mayChange += ",";
            mayChange += names[owner];
        }
        out << u.UserID << '\t' << u.UserName << '\t' << u.DisplayName << '\t' << mayChange << '\n';
    }
    return 0;
}

int Grant(const ParsedArgs& args, std::ostream& out, bool give) {
    AllowOnly(args, {"--db"});
    const char* what = give ? "grant" : "revoke";
    if (args.words.size() != 3) throw UsageError(std::string(what) + " takes NAME and OTHER");
    // words[0] is grant or revoke. NAME gains or loses the right over OTHER's schedule.
    const std::string& name = args.words[1];
    const std::string& other = args.words[2];
    ServerStore store(RequireDb(args));
    const UserAccount grantee = RequireUser(store, name);
    const UserAccount owner = RequireUser(store, other);
    if (grantee.UserID == owner.UserID) throw std::runtime_error("a user always keeps their own schedule");
    if (give) {
        store.AddGrant(grantee.UserID, owner.UserID);
        out << name << " may add, change and delete items in the schedule of " << other << "\n";
    } else {
        // Revoking a grant that was never held is reported but still exits with 0.
        if (!store.RemoveGrant(grantee.UserID, owner.UserID)) {
            out << name << " held no grant on " << other << "\n";
        } else {
            out << name << " may no longer change the schedule of " << other << "\n";
        }
    }
    return 0;
}

std::pair<std::string, int> ParseListen(const std::string& text) {
    std::string host = "127.0.0.1";
    std::string port = text;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find("]:");
        if (close == std::string::npos) throw UsageError("--listen wants [ADDRESS]:PORT for IPv6");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string::npos) throw UsageError("write IPv6 addresses as [ADDRESS]:PORT");
    }
    if (host.empty()) throw UsageError("--listen has an empty address");
    return {host, static_cast<int>(ParseNumber(port, "--listen port", 0, 65535))};
}

int Serve(const ParsedArgs& args, std::ostream& out, std::ostream& err) {
    AllowOnly(args, {"--db", "--listen", "--idle-timeout", "--max-connections", "--sync-margin", "--max-upload-mb",
                     "--password-checks"});
    if (args.words.size() != 1) throw UsageError("serve takes options only");
    ServerOptions options;
    options.DbPath = RequireDb(args);
    // Set before --listen is read, which may override both host and port.
    options.ListenPort = kDefaultPort;
    if (const auto listen = args.Get("--listen")) std::tie(options.ListenHost, options.ListenPort) = ParseListen(*listen);
    if (const auto v = args.Get("--idle-timeout")) {
        options.IdleTimeout = std::chrono::seconds(ParseNumber(*v, "--idle-timeout", 1, 86400));
    }
    if (const auto v = args.Get("--max-connections")) {
        options.MaxConnections = static_cast<int>(ParseNumber(*v, "--max-connections", 1, 10000));
    }
    if (const auto v = args.Get("--sync-margin")) {
        options.SyncMarginSeconds = static_cast<int>(ParseNumber(*v, "--sync-margin", 0, 7 * 86400));
    }
    if (const auto v = args.Get("--max-upload-mb")) {
        // Megabytes to bytes: 64 becomes 64 << 20 = 67108864.
        options.MaxUploadBytes = static_cast<std::size_t>(ParseNumber(*v, "--max-upload-mb", 1, 4096)) << 20;
    }
    if (const auto v = args.Get("--password-checks")) {
        options.MaxPasswordChecks = static_cast<int>(ParseNumber(*v, "--password-checks", 1, 1024));
    }

    // Termination signals are taken by one thread that stops the server;
    // every other thread, made after this, has them blocked.
    sigset_t stopSignals;
    // Blocked here, before the server's threads and the waiter exist, so they all inherit the
    // mask. sigwait also needs the signals blocked.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    SystemClock clock;
    ScheduleServer server(options, clock);
    server.Listen();
    out << "listening on " << server.ListenAddress() << std::endl;

    std::thread waiter([&] {
        int signal = 0;
        // Returns on the first SIGINT, SIGTERM or SIGHUP, and Stop then makes Run below return.
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    // Runs on this thread until stopped or until poll fails.
    server.Run();
    ::pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if Run ended on its own
    // SIGTERM is blocked in every thread, so the one sent above stays pending until the waiter's
    // sigwait takes it. Its Stop then finds Run already over.
    waiter.join();
    (void)err;
    return 0;
}

}  // namespace

int RunServerCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                         std::ostream& err, bool interactive) {
    try {
        const ParsedArgs parsed = Parse(args);
        // An empty argument list gives an empty command, which is reported as no command given.
        const std::string command = parsed.words.empty() ? "" : parsed.words[0];
        if (command == "help") {
            out << kUsage;
            return 0;
        }
        if (command == "serve") return Serve(parsed, out, err);
        if (command == "user") {
            const std::string sub = parsed.words.size() > 1 ? parsed.words[1] : "";
            if (sub == "add") return UserAdd(parsed, in, out, err, interactive);
            if (sub == "passwd") return UserPasswd(parsed, in, out, err, interactive);
            if (sub == "list") return UserList(parsed, out);
            throw UsageError(sub.empty() ? "user wants add, passwd or list" : "unknown user command \"" + sub + "\"");
        }
        if (command == "grant") return Grant(parsed, out, true);
        if (command == "revoke") return Grant(parsed, out, false);
        throw UsageError(command.empty() ? "no command given" : "unknown command \"" + command + "\"");
    } catch (const UsageError& e) {
        // Usage mistakes exit with 2 and the usage text. Any other failure, such as a store or
        // hashing error, exits with 1 and the message alone.
        err << "velserver: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "velserver: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace vel
