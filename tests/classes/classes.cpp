// orbalib_classes: what the library registers, as the test host sees it
// when it loads the library, for the suites that run in real Pd (the churn,
// the help patches, their layout): they follow the one class list through
// this, not a list of their own. One JSON object on stdout:
//
//   {"classes": [{"name": "orbapan~", "signal": true,
//                 "creations": [{"text": "orbapan~ 0", "inlets": 2, "outlets": 4}, ...],
//                 "messages": ["azl", ...], "lists": [...], "verbose": true, "posts": "Changed azl to"}, ...]}
//
// in registration order. "creations" holds each creation text that makes a
// different object (registry::distinctArguments and the creation words of
// registry::subjects); "messages" the float messages but "verbose" (and
// any the object refuses with an error as made),
// "lists" the list messages, "verbose" whether it takes "verbose", and
// "posts" the start of the first line the object posts, while verbose is 1,
// for one of them (null if none posts).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "unit/registry.h"

namespace {

std::string quoted(const std::string& s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) q += c;
    }
    return q + "\"";
}

std::string list(const std::vector<std::string>& words)
{
    std::string s = "[";
    for (size_t k = 0; k < words.size(); k++) s += (k ? ", " : "") + quoted(words[k]);
    return s + "]";
}

// The creation text of a subject with this argument: "CLASS ARG", or a
// variant's "CLASS WORD".
std::string creationText(const std::string& subject, float arg)
{
    if (subject.find(' ') != std::string::npos) return subject;
    char text[160];
    std::snprintf(text, sizeof text, "%s %g", subject.c_str(), arg);
    return text;
}

// The words of a line before its first number: what the line says whatever
// value the message carried ("Changed azl to").
std::string lead(const std::string& line)
{
    size_t end = 0;
    while (end < line.size() && !std::isdigit(static_cast<unsigned char>(line[end])) && line[end] != '-') end++;
    std::string s = line.substr(0, end);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// What an object posts, verbose on, for its first message that posts.
std::string posts(const std::string& cls, const std::vector<std::string>& floats,
                  const std::vector<std::string>& lists)
{
    host::Object o(cls);
    if (host::findMethod(o.cls(), "verbose")) o.send("verbose", 1);
    for (const auto& m : floats) {
        host::clearLog();
        o.send(m, 0.3f);
        for (const auto& line : host::console())
            if (lead(line).size() >= 3) return lead(line);
    }
    for (const auto& m : lists) {
        host::clearLog();
        o.sendWords(m, "1 0.3 0.3 0.3");
        for (const auto& line : host::console())
            if (lead(line).size() >= 3) return lead(line);
    }
    return "";
}

}  // namespace

int main()
{
    host::load();
    std::vector<std::string> all;
    const std::string tag = "class_new ";
    for (const auto& c : host::calls())
        if (c.rfind(tag, 0) == 0) all.push_back(c.substr(tag.size(), c.find(' ', tag.size()) - tag.size()));
    host::reset();
    const std::vector<std::string> signal = registry::classNames();
    const std::vector<std::string> subjects = registry::subjects();
    host::load();

    std::printf("{\"classes\": [");
    for (size_t k = 0; k < all.size(); k++) {
        const std::string& cls = all[k];
        const bool isSignal = std::find(signal.begin(), signal.end(), cls) != signal.end();
        std::printf("%s\n {\"name\": %s, \"signal\": %s", k ? "," : "", quoted(cls).c_str(),
                    isSignal ? "true" : "false");
        if (isSignal) {
            std::printf(", \"creations\": [");
            int shown = 0;
            for (const auto& subject : subjects) {
                if (registry::classOf(subject) != cls) continue;
                const std::vector<float> args =
                    subject == cls ? registry::distinctArguments(cls) : std::vector<float>{0};
                for (float arg : args) {
                    const auto o = registry::make(subject, arg);
                    std::printf("%s{\"text\": %s, \"inlets\": %d, \"outlets\": %d}", shown++ ? ", " : "",
                                quoted(creationText(subject, arg)).c_str(), o->inlets(), o->outlets());
                }
            }
            // A message the object refuses with an error as it is made
            // (orbaspk~'s "lfe" without a subwoofer outlet) is left out.
            std::vector<std::string> floats;
            for (const auto& m : registry::messages(cls)) {
                if (m == "verbose") continue;
                host::Object o(cls);
                const size_t before = host::errors().size();
                o.send(m, 0.3f);
                if (host::errors().size() == before) floats.push_back(m);
            }
            const std::vector<std::string> lists = registry::listMessages(cls);
            const std::string said = posts(cls, floats, lists);
            std::printf("], \"messages\": %s, \"lists\": %s, \"verbose\": %s, \"posts\": %s",
                        list(floats).c_str(), list(lists).c_str(),
                        host::findMethod(host::findClass(cls), "verbose") ? "true" : "false",
                        said.empty() ? "null" : quoted(said).c_str());
        }
        std::printf("}");
    }
    std::printf("\n]}\n");
    return 0;
}
