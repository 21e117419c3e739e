#include <gtest/gtest.h>
#include <signal.h>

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
        EXPECT_EQ(good.line, "");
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
        EXPECT_EQ(bad.line.rfind("velcurl: not accepted: HTTP status ", 0), 0U) << bad.line;
        EXPECT_EQ(bad.line.find(kStopLine), std::string::npos) << bad.line;
    }
}

TEST(VerdictTest, TheLineHoldsStatusReasonServerTheServersWordsAndAdvice) {
    EXPECT_EQ(
        verdict(exited(0, answered("HTTP/1.1 403 Forbidden"),
                       "\r\n The access code is wrong.\r\nmore\n"))
            .line,
        "velcurl: not accepted: HTTP status 403 (Forbidden) from host:8443: \"The access code "
        "is wrong.\"; check the access code, and whether the server shuts this machine out");
    EXPECT_EQ(
        verdictOn(exited(0, answered("HTTP/1.1 503")), "").line,
        "velcurl: not accepted: HTTP status 503; the server is overloaded or being maintained");
}

TEST(VerdictTest, APageInHtmlIsNotQuoted) {
    EXPECT_EQ(
        verdict(exited(0, answered("HTTP/1.1 500 x"), "\n<?xml version=\"1.0\"?>\n")).line,
        "velcurl: not accepted: HTTP status 500 (x) from host:8443; the server is in trouble: "
        "see its log");
}

TEST(VerdictTest, ForeignTextStaysOnTheLineAndShort) {
    const std::string line = verdict(exited(0, answered("HTTP/1.1 500 a\x1b[1m\tb"),
                                            "x\x07" + std::string(300, 'y') + "\nz"))
                                 .line;
    EXPECT_EQ(line, "velcurl: not accepted: HTTP status 500 (a?[1m?b) from host:8443: \"x?" +
                        std::string(198, 'y') + "...\"; the server is in trouble: see its log");
}

TEST(VerdictTest, HeadersThatAreCutOffAreNoAcceptanceThoughCurlIsContent) {
    const Verdict cut = verdict(exited(0, std::string(kRequest) + "< HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(cut.exitStatus, 22);
    EXPECT_EQ(cut.line,
              "velcurl: not accepted: HTTP status 200 (OK) from host:8443, cut off within its "
              "headers; the connection was cut: check server, proxies and network");
}

TEST(VerdictTest, AFailureOfCurlsKeepsItsStatusAndItsWords) {
    const Verdict none = verdict(exited(7, "curl: (7) Failed to connect to host\n"));
    EXPECT_EQ(none.exitStatus, 7);
    EXPECT_EQ(none.line,
              "velcurl: no answer from host:8443: curl 7 (Failed to connect to host); "
              "nobody listens there, or a firewall refuses it");
    const Verdict cut =
        verdict(exited(18, answered("HTTP/1.1 200 OK") + "curl: (18) transfer closed\n", "half"));
    EXPECT_EQ(cut.exitStatus, 18);
    EXPECT_EQ(cut.line,
              "velcurl: not accepted: HTTP status 200 (OK) from host:8443, not to its end: "
              "curl 18 (transfer closed); the connection was cut: check server, proxies and "
              "network");
}

TEST(VerdictTest, WithoutCurlsWordsItsStatusStands) {
    EXPECT_EQ(verdict(exited(99, "")).line,
              "velcurl: no answer from host:8443: curl 99; see the trace below");
}

TEST(VerdictTest, AnInterimAnswerOrAProxysIsNoAnswer) {
    EXPECT_EQ(verdict(exited(52, answered("HTTP/1.1 100 Continue"))).line.substr(0, 42),
              "velcurl: no answer from host:8443: curl 52");
    EXPECT_EQ(verdict(exited(60, "> CONNECT h:443 HTTP/1.1\r\n> \r\n< HTTP/1.1 200 OK\r\n< \r\n"))
                  .line.substr(0, 42),
              "velcurl: no answer from host:8443: curl 60");
}

TEST(VerdictTest, AContentCurlWithoutAnAnswerIsAFailureIfAWebServerWasAsked) {
    EXPECT_EQ(verdict(exited(0, "")).exitStatus, 22);
    EXPECT_EQ(verdict(exited(0, "")).line,
              "velcurl: no answer from host:8443, although curl ended well");
    EXPECT_EQ(verdict(exited(0, answered("HTTP/1.1 100 Continue"))).exitStatus, 22);
    EXPECT_EQ(verdictOn(exited(0, ""), "").exitStatus, 0);
    EXPECT_EQ(verdictOn(exited(0, ""), "").line, "");
}

TEST(VerdictTest, ACurlThatWroteTooMuchIsNoAcceptance) {
    CurlRun run = exited(0, answered("HTTP/1.1 200 OK"));
    run.tooLong = true;
    run.waitStatus = SIGKILL;
    EXPECT_EQ(verdict(run).exitStatus, 63);
    EXPECT_EQ(
        verdict(run).line,
        "velcurl: not accepted: HTTP status 200 (OK) from host:8443, not to its end: more than "
        "256 KiB came, curl was ended; no report server answers so");
}

TEST(VerdictTest, ASignalIsNamed) {
    CurlRun run = exited(0, answered("HTTP/1.1 200 OK"));
    run.waitStatus = SIGSEGV;
    EXPECT_EQ(verdict(run).line,
              "velcurl: not finished: curl was ended by signal 11 (Segmentation fault)");
}

TEST(ServerOfTest, IsTheHostAndPortOfTheLastArgument) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(serverOf(Words{"-F", "a=b", "https://host/cgi-bin/x?y"}), "host");
    EXPECT_EQ(serverOf(Words{"http://host:81"}), "host:81");
    EXPECT_EQ(serverOf(Words{"https://[::1]:8443/"}), "[::1]:8443");
    EXPECT_EQ(serverOf(Words{"https://me:secret@host/a@b"}), "host");
    for (const char* none : {"host", "file:///x", "--version", ""})
        EXPECT_EQ(serverOf(Words{"https://host/", none}), "") << none;
    EXPECT_EQ(serverOf(Words()), "");
}

TEST(AdviceTest, ThereIsAnAdviceForEveryStatus) {
    for (int status = 0; status < 1000; ++status) EXPECT_NE(adviceOnHttp(status), "") << status;
    for (int status = 1; status < 256; ++status) EXPECT_NE(adviceOnCurl(status), "") << status;
    EXPECT_EQ(adviceOnHttp(204), "only status 200 says that a report is stored");
    EXPECT_EQ(adviceOnHttp(308),
              "redirects are not followed: check the address and what answers there");
    EXPECT_EQ(adviceOnHttp(418), "the server refuses the upload: see its log");
    EXPECT_EQ(adviceOnHttp(599), "the server is in trouble: see its log");
}

TEST(AdviceTest, AProxyThatRefusesIsToldFromAConnectionThatIsCut) {
    for (const char* words :
         {"CONNECT tunnel failed, response 407", "Received HTTP code 407 from proxy after CONNECT"})
        EXPECT_EQ(adviceOnCurl(56, words),
                  "the proxy does not let the upload through: check the proxy variables");
    EXPECT_EQ(adviceOnCurl(56, "Recv failure: Connection reset by peer"),
              "the connection was cut: check server, proxies and network");
}

TEST(AdviceTest, AServerWithoutHttp11IsToldFromOneWithoutTls) {
    EXPECT_EQ(adviceOnCurl(35, "tlsv1 alert no application protocol"),
              "the server does not speak HTTP/1.1, perhaps HTTP/2 only");
    EXPECT_EQ(adviceOnCurl(35, "wrong version number"),
              "what answers there does not agree on TLS: too old, or no TLS server");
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
