/*
 * Renders the HTML page shown when browser sign-on ends. A table of English or Italian texts is
 * picked by the exact language, and message chooses one sentence by the error's kind.
 * writeCallbackPage then sets restrictive headers and the status, and writes the whole page in one
 * call.
 */
#include "server/sso_page.h"

#include "httpd/escape.h"
#include "ostrel/errors.h"

namespace server {
namespace {

struct PageTexts {
  std::string_view title, ok, wrongUser, noSignIn, failed;
};

constexpr PageTexts kEnglish{
    "Nuvro Client",
    "Signed in. You can close this tab and go back to Nuvro Client.",
    "You signed in as a different user. Sign out of that account in the browser and try again "
    "from Nuvro Client.",
    "This sign-in is no longer valid. Try again from Nuvro Client.",
    "Sign-in failed. Try again from Nuvro Client.",
};

constexpr PageTexts kItalian{
    "Nuvro Client",
    "Accesso eseguito. Puoi chiudere questa scheda e tornare a Nuvro Client.",
    "Hai eseguito l\u2019accesso con un altro utente. Esci da quell\u2019account nel browser e "
    "riprova da Nuvro Client.",
    "Questo accesso non è più valido. Riprova da Nuvro Client.",
    "Accesso non riuscito. Riprova da Nuvro Client.",
};

// Colours are CSS custom properties: dark values by default, light ones under
// prefers-color-scheme: light. This is inlined as the page's only style element.
constexpr std::string_view kStyle =
    ":root{--bg:#101820;--panel:#19232e;--ink:#e0e8f0;--line:#344351}"
    "@media (prefers-color-scheme:light){:root{--bg:#f4f7f9;--panel:#ffffff;--ink:#203242;"
    "--line:#dbe4ea}}"
    "body{margin:0;min-height:100vh;display:grid;place-items:center;background:var(--bg);"
    "color:var(--ink);font:15px/1.5 system-ui,sans-serif}"
    "p{max-width:30rem;margin:16px;padding:20px 24px;background:var(--panel);"
    "border:1px solid var(--line);border-radius:8px}";

std::string_view message(const PageTexts& t, const base::Error& err) {
  // No error gives the success text. kOtherUser and kNoSignInPending each have their own sentence,
  // and every other error gets the generic failure.
  if (!err) return t.ok;
  if (err.Is(ostrel::kOtherUser)) return t.wrongUser;
  if (err.Is(ostrel::kNoSignInPending)) return t.noSignIn;
  return t.failed;
}

}  // namespace

void writeCallbackPage(httpd::ResponseWriter& w, std::string_view lang, const base::Error& err) {
  // Only exactly "en" picks English; "EN" or "en-gb" get Italian.
  const PageTexts& t = lang == "en" ? kEnglish : kItalian;
  auto& h = w.Header();
  h.set("Content-Type", "text/html; charset=utf-8");
  h.set("Cache-Control", "no-store");
  // The policy allows only inline style, so the page loads no script, frame or form target.
  h.set("Content-Security-Policy",
        "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
        "frame-ancestors 'none'");
  h.set("Referrer-Policy", "no-referrer");
  h.set("X-Content-Type-Options", "nosniff");
  // All headers are set before WriteHeader, since they go out with the status line.
  w.WriteHeader(err ? 400 : 200);
  std::string page = "<!doctype html>\n<html lang=\"" + httpd::HtmlEscape(lang) + "\">\n<head>\n";
  page += "<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + httpd::HtmlEscape(t.title) + "</title>\n";
  page += "<style>" + std::string(kStyle) + "</style>\n</head>\n";
  page += "<body><p>" + httpd::HtmlEscape(message(t, err)) + "</p></body>\n</html>\n";
  w.Write(page);
}

}  // namespace server
