#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "velcurl/Advice.h"
#include "velcurl/Verdict.h"

namespace velcurl {
namespace {

constexpr char kRequest[] = "> POST / HTTP/1.1\r\n> \r\n";
constexpr char kStopLine[] = "HTTP/1.1 200 OK";

std::string answered(const std::string& statusLine) {
    return kRequest + ("< " + statusLine) + "\r\n< \r\n";
}

CurlRun exited(int status, const std::string& trace, const std::string& answer = "") {
    CurlRun run;
    run.waitStatus = status << 8;
    run.trace = trace;
    run.answer = answer;
    return run;
}

Verdict verdict(const CurlRun& run) {
    return verdictOn(run, "host:8443");
}

TEST(VerdictTest, WholeHeadersOfA200OverHttp11AreASuccess) {
    for (const char* line : {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK then"}) {
        const Verdict good = verdict(exited(0, answered(line), "Report stored\n"));
        EXPECT_EQ(good.complaint, std::nullopt);
        EXPECT_EQ(good.exitStatus, 0);
    }
}

TEST(VerdictTest, AnyOtherAnswerIsNone) {
    for (const char* line :
         {"HTTP/1.1 201 Created", "HTTP/1.1 204 No Content", "HTTP/1.1 301 Moved",
          "HTTP/1.0 200 OK", "HTTP/1.1 200 Fine", "HTTP/1.1 200", "HTTP/2 200",
          "HTTP/1.1 403 Forbidden", "HTTP/1.1 503 HTTP/1.1 200 OK", "HTTP/1.1 999 x"}) {
        const Verdict bad = verdict(exited(0, answered(line), kStopLine));
        EXPECT_EQ(bad.exitStatus, 22) << line;
        EXPECT_EQ(bad.complaint->rfind("velcurl: not accepted: HTTP status ", 0), 0U)
            << *bad.complaint;
        EXPECT_EQ(bad.complaint->find(kStopLine), std::string::npos) << *bad.complaint;
    }
}

TEST(VerdictTest, TheLineHoldsStatusReasonServerTheServersWordsAndAdvice) {
    EXPECT_EQ(
        verdict(exited(0, answered("HTTP/1.1 403 Forbidden"),
                       "\r\n The access code is wrong.\r\nmore\n"))
            .complaint,
        "velcurl: not accepted: HTTP status 403 (Forbidden) from host:8443: \"The access code "
        "is wrong.\"; check the access code, and whether the server shuts this machine out");
    EXPECT_EQ(
        verdictOn(exited(0, answered("HTTP/1.1 503")), std::nullopt).complaint,
        "velcurl: not accepted: HTTP status 503; the server is overloaded or being maintained");
}

TEST(VerdictTest, APageInHtmlIsNotQuoted) {
    EXPECT_EQ(
        verdict(exited(0, answered("HTTP/1.1 500 x"), "\n<?xml version=\"1.0\"?>\n")).complaint,
        "velcurl: not accepted: HTTP status 500 (x) from host:8443; the server is in trouble: "
        "see its log");
}

TEST(VerdictTest, ForeignTextStaysOnTheLineAndShort) {
    const std::optional<std::string> line = verdict(exited(0, answered("HTTP/1.1 500 a\x1b[1m\tb"),
                                                           "x\x07" + std::string(300, 'y') + "\nz"))
                                                .complaint;
    EXPECT_EQ(line, "velcurl: not accepted: HTTP status 500 (a?[1m?b) from host:8443: \"x?" +
                        std::string(198, 'y') + "...\"; the server is in trouble: see its log");
}

TEST(VerdictTest, ControlCharactersOfForeignTextAreReplaced) {
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (c == '\n' || c == '\r') continue;  // they end the line that is quoted
        const std::string shown = byte < 32 || byte == 127 ? "?" : std::string(1, c);
        const std::string words = std::string("x") + c + "y";
        const auto complaint =
            verdict(exited(0, answered("HTTP/1.1 500 a"), words + "\n")).complaint;
        ASSERT_TRUE(complaint);
        EXPECT_NE(complaint->find("\"x" + shown + "y\""), std::string::npos) << byte;
    }
}

TEST(VerdictTest, HeadersThatAreCutOffAreNoAcceptanceThoughCurlIsContent) {
    const Verdict cut = verdict(exited(0, std::string(kRequest) + "< HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(cut.exitStatus, 22);
    EXPECT_EQ(cut.complaint,
              "velcurl: not accepted: HTTP status 200 (OK) from host:8443, cut off within its "
              "headers; the connection was cut: check server, proxies and network");
}

TEST(VerdictTest, AFailureOfCurlsKeepsItsStatusAndItsWords) {
    const Verdict none = verdict(exited(7, "curl: (7) Failed to connect to host\n"));
    EXPECT_EQ(none.exitStatus, 7);
    EXPECT_EQ(none.complaint,
              "velcurl: no answer from host:8443: curl 7 (Failed to connect to host); "
              "nobody listens there, or a firewall refuses it");
    const Verdict cut =
        verdict(exited(18, answered("HTTP/1.1 200 OK") + "curl: (18) transfer closed\n", "half"));
    EXPECT_EQ(cut.exitStatus, 18);
    EXPECT_EQ(cut.complaint,
              "velcurl: not accepted: HTTP status 200 (OK) from host:8443, not to its end: "
              "curl 18 (transfer closed); the connection was cut: check server, proxies and "
              "network");
}

TEST(VerdictTest, WithoutCurlsWordsItsStatusStands) {
    EXPECT_EQ(verdict(exited(99, "")).complaint,
              "velcurl: no answer from host:8443: curl 99; see the trace below");
}

TEST(VerdictTest, AnInterimAnswerOrAProxysIsNoAnswer) {
    EXPECT_EQ(verdict(exited(52, answered("HTTP/1.1 100 Continue"))).complaint->substr(0, 42),
              "velcurl: no answer from host:8443: curl 52");
    EXPECT_EQ(verdict(exited(60, "> CONNECT h:443 HTTP/1.1\r\n> \r\n< HTTP/1.1 200 OK\r\n< \r\n"))
                  .complaint->substr(0, 42),
              "velcurl: no answer from host:8443: curl 60");
}

TEST(VerdictTest, AContentCurlWithoutAnAnswerIsAFailureIfAWebServerWasAsked) {
    EXPECT_EQ(verdict(exited(0, "")).exitStatus, 22);
    EXPECT_EQ(verdict(exited(0, "")).complaint,
              "velcurl: no answer from host:8443, although curl ended well");
    EXPECT_EQ(verdict(exited(0, answered("HTTP/1.1 100 Continue"))).exitStatus, 22);
    EXPECT_EQ(verdictOn(exited(0, ""), std::nullopt).exitStatus, 0);
    EXPECT_EQ(verdictOn(exited(0, ""), std::nullopt).complaint, std::nullopt);
}

TEST(VerdictTest, ACurlThatWroteTooMuchIsNoAcceptance) {
    CurlRun run = exited(0, answered("HTTP/1.1 200 OK"));
    run.tooLong = true;
    run.waitStatus = SIGKILL;
    EXPECT_EQ(verdict(run).exitStatus, 63);
    EXPECT_EQ(
        verdict(run).complaint,
        "velcurl: not accepted: HTTP status 200 (OK) from host:8443, not to its end: more than "
        "256 KiB came, curl was ended; no report server answers so");
}

TEST(VerdictTest, ASignalIsNamed) {
    CurlRun run = exited(0, answered("HTTP/1.1 200 OK"));
    run.waitStatus = SIGSEGV;
    EXPECT_EQ(verdict(run).complaint,
              "velcurl: not finished: curl was ended by signal 11 (Segmentation fault)");
}

TEST(ServerOfTest, IsTheHostAndPortOfTheLastArgument) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(serverOf(Words{"-F", "a=b", "https://host/cgi-bin/x?y"}), "host");
    EXPECT_EQ(serverOf(Words{"http://host:81"}), "host:81");
    EXPECT_EQ(serverOf(Words{"https://[::1]:8443/"}), "[::1]:8443");
    EXPECT_EQ(serverOf(Words{"https://me:secret@host/a@b"}), "host");
    for (const char* none : {"host", "file:///x", "--version", ""})
        EXPECT_EQ(serverOf(Words{"https://host/", none}), std::nullopt) << none;
    EXPECT_EQ(serverOf(Words()), std::nullopt);
}

TEST(AdviceTest, EveryAnswerHasItsAdvice) {
    const std::pair<int, const char*> rows[] = {
        {0, "only status 200 says that a report is stored"},
        {200, "only HTTP/1.1 with the reason OK counts"},
        {299, "only status 200 says that a report is stored"},
        {300, "redirects are not followed: check the address and what answers there"},
        {399, "redirects are not followed: check the address and what answers there"},
        {400, "the server cannot read the upload: compare the versions of both sides"},
        {401, "the server wants a login: the address may be another server's"},
        {403, "check the access code, and whether the server shuts this machine out"},
        {404, "no report server is at this address"},
        {405, "no report server is at this address"},
        {407, "the proxy wants a login: check the proxy variables"},
        {408, "the upload took the server too long: check the network"},
        {413, "the report is longer than the server takes"},
        {418, "the server refuses the upload: see its log"},
        {429, "the server limits uploads: send the filed report later"},
        {499, "the server refuses the upload: see its log"},
        {500, "the server is in trouble: see its log"},
        {502, "a gateway stands before the server and does not reach it"},
        {503, "the server is overloaded or being maintained"},
        {504, "a gateway stands before the server and does not reach it"},
        {599, "the server is in trouble: see its log"},
        {999, "the server is in trouble: see its log"},
    };
    for (const auto& [status, advice] : rows) EXPECT_EQ(adviceOnHttp(status), advice) << status;
}

TEST(AdviceTest, EveryFailureOfCurlsHasItsAdvice) {
    const struct {
        int status;
        const char* words;  // of curl's own
        const char* advice;
    } rows[] = {
        {1, "", "what answers there does not speak HTTP/1.1"},
        {2, "", "curl does not know an option: check its version"},
        {3, "", "see the trace below"},
        {5, "", "check the proxy variables and this machine's name servers"},
        {6, "", "check this machine's name servers and network"},
        {7, "", "nobody listens there, or a firewall refuses it"},
        {8, "", "what answers there does not speak proper HTTP"},
        {18, "", "the connection was cut: check server, proxies and network"},
        {26, "", "the report cannot be read"},
        {28, "", "the server, or the network before it, is silent or too slow"},
        {35, "wrong version number",
         "what answers there does not agree on TLS: too old, or no TLS server"},
        {35, "tlsv1 alert no application protocol",
         "the server does not speak HTTP/1.1, perhaps HTTP/2 only"},
        {52, "", "the server closed the connection: see its log"},
        {55, "", "the connection was cut: check server, proxies and network"},
        {56, "Recv failure: Connection reset by peer",
         "the connection was cut: check server, proxies and network"},
        {56, "CONNECT tunnel failed, response 407",
         "the proxy does not let the upload through: check the proxy variables"},
        {56, "Received HTTP code 407 from proxy after CONNECT",
         "the proxy does not let the upload through: check the proxy variables"},
        {63, "", "no report server answers so"},
        {77, "", "cacert.pem cannot be read or holds no certificate"},
        {97, "", "check the proxy variables and the proxy"},
        {255, "", "see the trace below"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(adviceOnCurl(row.status, row.words), row.advice) << row.status << row.words;
}

TEST(AdviceTest, CurlsWordsTellWhatIsWrongWithACertificate) {
    EXPECT_EQ(adviceOnCurl(60, "SSL certificate problem: certificate has expired"),
              "renew the server's certificate, or set this machine's clock");
    EXPECT_EQ(adviceOnCurl(60, "SSL certificate problem: certificate is not yet valid"),
              "renew the server's certificate, or set this machine's clock");
    EXPECT_EQ(adviceOnCurl(60, "SSL: no alternative certificate subject name matches target 'x'"),
              "the certificate is another server's: check the address and what answers there");
    EXPECT_EQ(
        adviceOnCurl(60, "unable to get local issuer certificate"),
        "cacert.pem does not hold the authority of the certificate, or another server answers");
    EXPECT_EQ(adviceOnCurl(51, "expired"), adviceOnCurl(60, "expired"));
}

}  // namespace
}  // namespace velcurl
