#!/usr/bin/env python3
"""A stand-in for the software-download website, for tests on the loopback interface.

It answers as the site does today (--api connector, the default) or as it did until late 2024
(--api contentinclude). Both share:
  product pages   GET /<locale>/software-download/<key>
                  key: windows8ISO, windows10ISO, windows11; connector also windows11arm64, and
                  there the Windows 8.1 page lists no edition (the site no longer offers it)
  tag service     GET /tags?org_id=<org>&session_id=<id>   registers the session
                  org: e7vz2e94 (contentinclude), y6jn8c31 (connector)
and /iso/<name>, a tiny stand-in image.

The product pages of Windows 10 and 11 (not 8.1) carry the site's "Verify your download" table,
one row per language and architecture: <tr><td>English 64-bit</td><td><SHA-256 in capitals></td></tr>
(" 32-bit" and " Arm64" likewise). A few languages are named there as the site's table names them,
not as the language list does ("English (United Kingdom)" for English International, "Chinese
(Simplified)", "Chinese (Traditional)", "Spanish Mexico"). The digests are those of the images
the links lead to: with --image FILE, the one file every link serves (as a file server that
answers every name with it); with --image-dir DIR, DIR/<file name of the link>, read when the
page is asked for (a file that is not there yet gets no row); otherwise the stand-in images
served under /iso/. --wrong-sha256 LANGUAGE publishes a digest for that language (a language
list name) that no image has.

contentinclude:
  content API     GET /<locale>/api/controls/contentinclude/html?...&action=<action>&...
                  action getskuinformationbyproductedition: <option> per language (SKU)
                  action GetProductDownloadLinksBySku:      <a> per architecture

connector:
  check script    GET /mdt.js?instanceId=560dc9f3-...&PageId=si&session_id=<id>
                  a script holding "?w=<capital hex>" and 'rticks="+<digits>"' for the session
  check           GET /?session_id=<id>&CustomerId=560dc9f3-...&PageId=si&w=<w>&mdt=<ms>&rticks=<r>
                  the session has passed the check when w and rticks are the ones handed out
  connector API   GET /software-download-connector/api/getskuinformationbyproductedition
                      ?profile=606624d44113&ProductEditionId=<id>&SKU=undefined
                      &friendlyFileName=undefined&Locale=<ll-RR>&sessionID=<id>
                  -> {"ValidationContainer":{"Errors":[]},
                      "Skus":[{"Id","Language","LocalizedLanguage","FriendlyFileNames"}, ...]}
                  (LocalizedLanguage as the site writes it: "English (United States)" for English)
                  GET /software-download-connector/api/GetProductDownloadLinksBySku
                      ?profile=606624d44113&productEditionId=undefined&SKU=<sku>
                      &friendlyFileName=undefined&Locale=<ll-RR>&sessionID=<id>
                  -> {"ValidationContainer":{"Errors":[]},
                      "ProductDownloadOptions":[{"Uri","DownloadType",...}, ...]}
                  DownloadType 0 = 32-bit, 1 = 64-bit, 2 = Arm64; links longer than 512
                  characters with their expiry (P1, epoch seconds a day ahead).
  Both API calls want the Referer https://<host>/<locale>/software-download/<key> of the
  edition's version and a session that registered and passed the check; links are served only
  for a SKU of the list last fetched with that session. Anything else gets the site's refusal,
  {"Errors":[{"Key":"ErrorSettings.SentinelReject","Value":"Sentinel marked this request as
  rejected.","Type":9}]}; in the contentinclude paths, and the connector ones under
  contentinclude, nothing answers (404).

The content API answers only what the real site would: the session registered with the tag
service first, the "auth" cookie, and the headers a browser page sends (Request-Context, a
Request-Id of the form "|" + 5 alphanumerics + "." + 5 alphanumerics, Origin "https://<host>",
Referer "https://<host>/software-download/<key>/"). Anything else gets a refusal page with
neither options nor anchors.

The port speaks TLS (--cert/--key) and also plain HTTP: the first byte of a connection decides.
Plain requests are served and recorded as such, so a test can see that none happened.
Connections are kept alive (HTTP/1.1) until the client closes them, as the real site does, so a
test can count how many a client opens; fault answers close theirs.

ISO links point to <iso-base><file>?t=<session>&amp;e=...&amp;h=..., file names
    Win<version>_<language>_<arch>.iso
with <version> 8.1, 10 or 11, <language> the SKU language with everything but letters and digits
removed ("English International" -> EnglishInternational, "Spanish (Mexico)" -> SpanishMexico),
<arch> x64 or x32 (Windows 11 has only x64). Default iso-base: https://<host>/iso/.

Record (--record FILE): one block per request, lines "key value":
    request <n>
    connection <n>             (the connection it came on, numbered from 1 in order of arrival)
    tls 1|0
    kind product|tags|check-script|check|skus|links|iso|other
    verdict accepted | refused: <reason>
    method GET
    target <raw request target>
    header <Name>: <value>      (one line per header, in the order received)
    end

Fault modes (--fault MODE, applied to the kinds in --fault-on, default all):
    empty          200 with an empty body
    bom            the normal body behind a UTF-8 byte-order mark
    bom-only       a body of just the byte-order mark
    nul            a body that starts with a NUL byte, then the normal body
    redirect       302 to /moved<path>, which serves the normal answer
    redirect-http  302 to http://<host>/moved<path> (a downgrade)
    silent         read the request, then send nothing until the client gives up
    status404      the normal body with status 404
    refuse         the refusal page (connector: the refusal JSON)
    refuse-once    the refusal on the first request of each faulty kind only
    refuse-container
                   connector: the refusal inside the validation container beside an empty list,
                   {"ValidationContainer":{"Errors":[<the refusal>]},"Skus":[]} (Type 8) or
                   {..., "ProductDownloadOptions":[]} (Type 9); elsewhere as refuse
    wrong-type     connector: a reply whose fields have the wrong JSON types
    endless        200 without a length, then the normal body over and over until the client hangs up
"""

import argparse
import hashlib
import html
import http.server
import json
import random
import re
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

REQUEST_CONTEXT = "appId=cid-v1:8d382e83-7976-2fa1-4170-978843a28150"
REQUEST_ID = re.compile(r"^\|[0-9A-Za-z]{5}\.[0-9A-Za-z]{5}$")
SKU_PAGE_ID = "a8f8f489-4c7f-463a-9ca6-5cff94d8d041"
LINK_PAGE_ID = "6e2a1789-ef16-4f27-a296-74ef7ef5d96b"
ORG_IDS = {"contentinclude": "e7vz2e94", "connector": "y6jn8c31"}
CHECK_INSTANCE = "560dc9f3-1aa5-4a2f-b63c-9e18f8d0e175"
PROFILE = "606624d44113"
CONNECTOR_API = "/software-download-connector/api/"
SENTINEL = {"Errors": [{"Key": "ErrorSettings.SentinelReject", "Value": "Sentinel marked this request as rejected.",
                        "Type": 9}]}
DOWNLOAD_TYPES = {"x32": 0, "x64": 1, "arm64": 2}
# The architecture as the site's digest table writes it after the language.
TABLE_ARCHS = {"x64": "64-bit", "x32": "32-bit", "arm64": "Arm64"}
# Languages the digest table names otherwise than the language list.
TABLE_NAMES = {
    "English International": "English (United Kingdom)",
    "Chinese Simplified": "Chinese (Simplified)",
    "Chinese Traditional": "Chinese (Traditional)",
    "Spanish (Mexico)": "Spanish Mexico",
}
# What a reply that went through carries beside its list.
NO_ERRORS = {"ValidationContainer": {"Errors": []}}


def container_refusal(kind):
    """The refusal as the site also sends it: inside the validation container, the list empty."""
    error = dict(SENTINEL["Errors"][0], Type=8 if kind == "skus" else 9)
    return {"ValidationContainer": {"Errors": [error]}, ("Skus" if kind == "skus" else "ProductDownloadOptions"): []}

# Edition names use these phrases; a few locales get their own words (raw UTF-8 in the page).
PHRASES = {
    "en": ("multi-edition ISO", "for x64 devices"),
    "de": ("Multi-Edition-ISO", "für x64-Geräte"),
    "fr": ("ISO multi-édition", "pour appareils x64"),
    "ja": ("マルチエディション ISO", "x64 デバイス用"),
}

VERSIONS = {
    "windows8ISO": {
        "label": "8.1",
        "archs": ["x64", "x32"],
        "editions": [("52", "Windows 8.1"), ("55", "Windows 8.1 N"), ("61", "Windows 8.1 Single Language")],
    },
    "windows10ISO": {
        "label": "10",
        "archs": ["x64", "x32"],
        "editions": [("2618", "Windows 10 ({multi})")],
    },
    "windows11": {
        "label": "11",
        "archs": ["x64"],
        "editions": [("3113", "Windows 11 ({multi} {x64})"), ("3131", "Windows 11 Home China")],
    },
    "windows11arm64": {
        "label": "11",
        "archs": ["arm64"],
        "editions": [("3140", "Windows 11 ({multi} for Arm64 devices)")],
        "connector_only": True,
    },
}
# Versions the site no longer offers: their page lists no edition (connector only).
RETIRED = {"windows8ISO"}

LANGUAGES = [
    "Arabic", "Brazilian Portuguese", "Bulgarian", "Chinese Simplified", "Chinese Traditional", "Croatian",
    "Czech", "Danish", "Dutch", "English", "English International", "Estonian", "Finnish", "French",
    "French Canadian", "German", "Greek", "Hebrew", "Hungarian", "Italian", "Japanese", "Korean", "Latvian",
    "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "Serbian Latin", "Slovak",
    "Slovenian", "Spanish", "Spanish (Mexico)", "Swedish", "Thai", "Turkish", "Ukrainian",
]
# The connector API's LocalizedLanguage where it is not the display text below (as captured in
# August 2026).
LOCALIZED = {"English": "English (United States)"}
# Editions with a language list of their own.
EDITION_LANGUAGES = {"3131": ["Chinese Simplified"]}

# Display texts as the site writes them: decimal references and raw UTF-8 side by side.
DISPLAY = {
    "Arabic": "&#1575;&#1604;&#1593;&#1585;&#1576;&#1610;&#1577;",
    "Chinese Simplified": "中文(简体)",
    "French": "Fran&#231;ais",
    "Greek": "&#917;&#955;&#955;&#951;&#957;&#953;&#954;&#940;",
    "Japanese": "日本語",
}

REFUSAL = (
    '<div id="errorModalMessage" class="refusal"><p>We are unable to complete your request at this time. '
    "Some users, entities and locations are banned from using this service.</p><p>Message code: {reason}</p></div>"
)


def sku_table():
    """sku id -> (page key, edition id, language); ids are stable: edition id and a two-digit index."""
    table = {}
    for key, version in VERSIONS.items():
        for edition, _ in version["editions"]:
            for n, language in enumerate(EDITION_LANGUAGES.get(edition, LANGUAGES)):
                table["%s%02d" % (edition, n)] = (key, edition, language)
    return table


SKUS = sku_table()


def localized(language):
    """The connector API's LocalizedLanguage of a language."""
    return LOCALIZED.get(language) or html.unescape(DISPLAY.get(language, language))


def iso_name(key, language, arch):
    return "Win%s_%s_%s.iso" % (VERSIONS[key]["label"], re.sub(r"[^0-9A-Za-z]", "", language), arch)


def stand_in_image(name):
    """The bytes /iso/<name> serves."""
    return ("Nimbrel test image %s\n" % name).encode("utf-8")


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def version_languages(key):
    """Every language of a version's editions, in list order, each once."""
    seen = []
    for edition, _ in VERSIONS[key]["editions"]:
        for language in EDITION_LANGUAGES.get(edition, LANGUAGES):
            if language not in seen:
                seen.append(language)
    return seen


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.sessions = set()
        self.checks = {}  # session -> (w, rticks) handed out by the check script
        self.checked = set()
        self.sku_lists = {}  # session -> sku ids of the list last fetched
        self.refused_once = set()
        self.count = 0
        self.connections = 0
        self.record = open(args.record, "ab") if args.record else None
        self.fault_on = set(args.fault_on.split(","))
        self.image_sha256 = file_sha256(args.image) if args.image else None

    def published_sha256(self, name, language):
        """The digest the table gives for the image `name`; None when the image is unknown."""
        if self.image_sha256 is not None:
            digest = self.image_sha256
        elif self.args.image_dir:
            try:
                digest = file_sha256("%s/%s" % (self.args.image_dir, name))
            except OSError:
                return None
        else:
            digest = hashlib.sha256(stand_in_image(name)).hexdigest()
        if language == self.args.wrong_sha256:
            # Every digit moved on by one: a digest no image of ours has.
            digest = "".join("%x" % ((int(c, 16) + 1) % 16) for c in digest)
        return digest.upper()

    def faulty(self, kind):
        return self.args.fault is not None and ("all" in self.fault_on or kind in self.fault_on)

    def write_record(self, handler, kind, verdict):
        with self.lock:
            self.count += 1
            if self.record is None:
                return
            lines = [
                "request %d" % self.count,
                "connection %d" % handler.connection_number,
                "tls %d" % (1 if handler.tls else 0),
                "kind %s" % kind,
                "verdict %s" % verdict,
                "method %s" % handler.command,
                "target %s" % handler.path,
            ]
            lines += ["header %s: %s" % (name, value) for name, value in handler.headers.items()]
            lines.append("end")
            self.record.write(("\n".join(lines) + "\n").encode("latin-1", "replace"))
            self.record.flush()


def classify(path):
    parts = [p for p in path.split("/") if p]
    if path == "/tags":
        return "tags", None
    if path == "/mdt.js":
        return "check-script", None
    if path == "/":
        return "check", None
    if path.startswith(CONNECTOR_API) and len(parts) == 3:
        return "connector", parts
    if len(parts) == 3 and parts[1] == "software-download":
        return "product", parts
    if len(parts) == 5 and parts[1:] == ["api", "controls", "contentinclude", "html"]:
        return "api", parts
    if parts[:1] == ["iso"]:
        return "iso", parts
    return "other", parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tls = True
    connection_number = 0
    server_version = "SiteSim/1.0"

    def log_message(self, *args):
        pass

    # ---- answers ------------------------------------------------------------------------------
    def send_body(self, status, body, content_type="text/html; charset=utf-8", extra=(), keep_alive=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if not keep_alive:
            self.send_header("Connection", "close")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = not keep_alive

    def send_endless(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = (body or b"x") * max(1, 65536 // max(1, len(body)))
        try:
            while True:
                self.wfile.write(chunk)
        except (OSError, ssl.SSLError):
            pass

    def answer(self, kind, status, text, verdict, content_type="text/html; charset=utf-8"):
        state = self.server.state
        self.server.state.write_record(self, kind, verdict)
        body = text.encode("utf-8")
        if not state.faulty(kind):
            return self.send_body(status, body, content_type)
        fault = state.args.fault
        connector = state.args.api == "connector"
        if fault == "refuse-once":
            with state.lock:
                first = kind not in state.refused_once
                state.refused_once.add(kind)
            if not first:
                return self.send_body(status, body, content_type)
            fault = "refuse"
        if fault == "refuse" and connector and kind in ("skus", "links"):
            return self.send_body(200, json.dumps(SENTINEL).encode(), "application/json", keep_alive=False)
        if fault == "refuse-container":
            if connector and kind in ("skus", "links"):
                return self.send_body(200, json.dumps(container_refusal(kind)).encode(), "application/json",
                                      keep_alive=False)
            fault = "refuse"
        if fault == "wrong-type":
            return self.send_body(200, b'{"Skus":[{"Id":5}],"ProductDownloadOptions":[{"Uri":7}]}', "application/json",
                                  keep_alive=False)
        if fault == "empty":
            return self.send_body(status, b"", keep_alive=False)
        if fault == "bom":
            return self.send_body(status, b"\xef\xbb\xbf" + body, keep_alive=False)
        if fault == "bom-only":
            return self.send_body(status, b"\xef\xbb\xbf", keep_alive=False)
        if fault == "nul":
            return self.send_body(status, b"\0" + body, keep_alive=False)
        if fault == "status404":
            return self.send_body(404, body, keep_alive=False)
        if fault == "refuse":
            return self.send_body(200, REFUSAL.format(reason="fault").encode(), keep_alive=False)
        if fault == "endless":
            return self.send_endless(status, body)
        if fault in ("redirect", "redirect-http"):
            if self.path.startswith("/moved/"):
                return self.send_body(status, body, keep_alive=False)
            base = "http://%s" % self.headers.get("Host", "") if fault == "redirect-http" else ""
            return self.send_body(302, b"", extra=[("Location", base + "/moved" + self.path)], keep_alive=False)
        if fault == "silent":
            self.wfile.flush()
            self.wait_for_hangup()
            self.close_connection = True
            return None
        raise ValueError("unknown fault " + fault)

    def wait_for_hangup(self):
        conn = self.connection
        conn.settimeout(0.2)
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline:
            try:
                if not conn.recv(1):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    # ---- the site -------------------------------------------------------------------------------
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path[len("/moved"):] if url.path.startswith("/moved/") else url.path
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        params = {k: v[0] for k, v in query.items()}
        kind, parts = classify(path)
        connector = self.server.state.args.api == "connector"
        if kind == "tags":
            return self.tags(params)
        if kind == "product":
            return self.product(parts[0], parts[2])
        if kind == "api" and not connector:
            return self.api(parts[0], params)
        if kind == "check-script" and connector:
            return self.check_script(params)
        if kind == "check" and connector:
            return self.check(params)
        if kind == "connector" and connector:
            return self.connector(parts[2], params)
        if kind == "iso":
            return self.iso(parts)
        return self.answer("other", 404, "<html><body><h1>Not found</h1></body></html>", "refused: unknown path")

    do_HEAD = do_GET

    def tags(self, params):
        session = params.get("session_id", "")
        if params.get("org_id") != ORG_IDS[self.server.state.args.api] or not session:
            return self.answer("tags", 400, "", "refused: bad tag request")
        with self.server.state.lock:
            self.server.state.sessions.add(session)
        return self.answer("tags", 200, "<!-- tag -->\n", "accepted")

    def product(self, locale, key):
        version = VERSIONS.get(key)
        connector = self.server.state.args.api == "connector"
        if version is not None and version.get("connector_only") and not connector:
            version = None
        if version is None:
            return self.answer("product", 404, "<html><body>Page not found</body></html>", "refused: unknown version")
        multi, x64 = PHRASES.get(locale.split("-")[0], PHRASES["en"])
        editions = [] if connector and key in RETIRED else version["editions"]
        options = "".join(
            '<option value="%s">%s</option>' % (eid, name.format(multi=multi, x64=x64))
            for eid, name in editions
        )
        page = (
            '<!DOCTYPE html>\n<html lang="%s"><head><meta charset="utf-8"><title>Download Windows %s</title></head>'
            '<body><h1>Download Windows %s Disk Image (ISO File)</h1>'
            '<select id="product-edition" aria-label="Select edition">'
            '<option value="" selected="selected">Select edition</option>'
            '<optgroup label="Windows %s">%s</optgroup></select>%s</body></html>\n'
            % (locale, version["label"], version["label"], version["label"], options, self.digest_table(key))
        )
        return self.answer("product", 200, page, "accepted")

    def digest_table(self, key):
        """The "Verify your download" section of a product page; none on the Windows 8.1 page."""
        if key == "windows8ISO":
            return ""
        rows = []
        for language in version_languages(key):
            for arch in VERSIONS[key]["archs"]:
                digest = self.server.state.published_sha256(iso_name(key, language, arch), language)
                if digest is not None:
                    rows.append("<tr><td>%s %s</td><td>%s</td></tr>"
                                % (TABLE_NAMES.get(language, language), TABLE_ARCHS[arch], digest))
        return ('<div id="verify-download"><h2>Verify your download</h2>'
                '<table class="table"><thead><tr><th>Language</th><th>Hash</th></tr></thead>'
                "<tbody>%s</tbody></table></div>" % "".join(rows))

    def refusal_reason(self, params, kind):
        """Why the real site would refuse this content-API request; None when it would answer."""
        host = self.headers.get("Host", "")
        segments = params.get("segments", "")
        key = segments.split(",", 1)[1] if segments.startswith("software-download,") else ""
        if key not in VERSIONS:
            return "bad segments"
        if params.get("host") != host:
            return "bad host parameter"
        if params.get("pageId") != (SKU_PAGE_ID if kind == "skus" else LINK_PAGE_ID):
            return "bad page id"
        if params.get("sdVersion") != "2":
            return "bad sdVersion"
        with self.server.state.lock:
            registered = params.get("sessionId", "") in self.server.state.sessions
        if not registered:
            return "session not registered"
        cookies = [c.strip() for c in self.headers.get("Cookie", "").split(";")]
        if "auth=" not in cookies and "auth" not in cookies:
            return "no auth cookie"
        if self.headers.get("Request-Context") != REQUEST_CONTEXT:
            return "bad Request-Context"
        if not REQUEST_ID.match(self.headers.get("Request-Id", "")):
            return "bad Request-Id"
        if self.headers.get("Origin") != "https://" + host:
            return "bad Origin"
        if self.headers.get("Referer") != "https://%s/software-download/%s/" % (host, key):
            return "bad Referer"
        return None

    def api(self, locale, params):
        action = params.get("action", "")
        kind = {"getskuinformationbyproductedition": "skus", "GetProductDownloadLinksBySku": "links"}.get(action)
        if kind is None:
            return self.answer("other", 200, REFUSAL.format(reason="unknown action"), "refused: unknown action")
        reason = self.refusal_reason(params, kind)
        key = params.get("segments", "").split(",", 1)[-1]
        if reason is None and kind == "skus":
            editions = dict(VERSIONS[key]["editions"])
            edition = params.get("productEditionId", "")
            if edition not in editions:
                reason = "unknown edition"
            else:
                return self.answer("skus", 200, self.sku_fragment(edition), "accepted")
        if reason is None and kind == "links":
            sku = SKUS.get(params.get("skuId", ""))
            if sku is None or sku[0] != key:
                reason = "unknown sku"
            elif params.get("language") != sku[2].replace(" ", ""):
                reason = "language does not match the sku"
            else:
                return self.answer("links", 200, self.link_fragment(locale, key, sku[2], params), "accepted")
        return self.answer(kind, 200, REFUSAL.format(reason=reason), "refused: " + reason)

    def sku_fragment(self, edition):
        options = ['<option value="" selected="selected">Choose one</option>']
        for sku, (_, owner, language) in SKUS.items():
            if owner != edition:
                continue
            value = "{&quot;id&quot;:&quot;%s&quot;,&quot;language&quot;:&quot;%s&quot;}" % (sku, language)
            options.append('<option value="%s">%s</option>' % (value, DISPLAY.get(language, language)))
        return (
            '<div id="SoftwareDownload_LanguageSelectionByProductEdition"><h2>Select the product language</h2>'
            '<select id="product-languages" aria-label="Select the product language">%s</select></div>\n'
            % "".join(options)
        )

    def link_fragment(self, locale, key, language, params):
        base = self.server.state.args.iso_base or "https://%s/iso/" % self.headers.get("Host", "")
        session = params.get("sessionId", "")
        anchors = []
        for arch in VERSIONS[key]["archs"]:
            name = iso_name(key, language, arch)
            digest = hashlib.sha256((name + session).encode()).hexdigest()[:32]
            href = "%s%s?t=%s&amp;e=1999999999&amp;h=%s" % (base, name, session, digest)
            label = "64-bit" if arch == "x64" else "32-bit"
            anchors.append('<a class="button button-long" href="%s">%s Download</a>' % (href, label))
        return (
            '<div id="SoftwareDownload_DownloadLinks"><h2>Downloads</h2>'
            "<p>Links are valid for 24 hours from time of creation.</p>%s"
            '<p><a href="https://%s/%s/software-download/faq">Frequently asked questions</a></p></div>\n'
            % ("".join(anchors), self.headers.get("Host", ""), locale)
        )

    # ---- the site as it answers today ---------------------------------------------------------------
    def check_script(self, params):
        session = params.get("session_id", "")
        if params.get("instanceId") != CHECK_INSTANCE or params.get("PageId") != "si" or not session:
            return self.answer("check-script", 400, "", "refused: bad check script request")
        w = "%016X" % random.getrandbits(64)
        rticks = str(random.randrange(10 ** 17, 10 ** 18))
        with self.server.state.lock:
            self.server.state.checks[session] = (w, rticks)
        host = self.headers.get("Host", "")
        script = (
            "(function(){var lw='xw=00';var u='https://%s/?session_id=%s&CustomerId=%s&PageId=si&w=%s"
            "&mdt='+Date.now()+'&rticks='+rticks;var i=new Image();i.src=u;})();\n"
            'var rticks="+%s";\n' % (host, session, CHECK_INSTANCE, w, rticks)
        )
        return self.answer("check-script", 200, script, "accepted", "application/javascript")

    def check(self, params):
        session = params.get("session_id", "")
        with self.server.state.lock:
            issued = self.server.state.checks.get(session)
        mdt = params.get("mdt", "")
        if params.get("CustomerId") != CHECK_INSTANCE or params.get("PageId") != "si" or issued is None:
            return self.answer("check", 400, "", "refused: bad check request")
        if (params.get("w"), params.get("rticks")) != issued:
            return self.answer("check", 400, "", "refused: tokens do not match")
        if not mdt.isdigit() or abs(int(mdt) - time.time() * 1000) > 86400 * 1000:
            return self.answer("check", 400, "", "refused: bad mdt")
        with self.server.state.lock:
            self.server.state.checked.add(session)
        return self.answer("check", 200, "GIF89a", "accepted", "image/gif")

    def connector_refusal(self, action, params):
        """Why the site would refuse this connector call; None when it would answer."""
        if action not in ("getskuinformationbyproductedition", "GetProductDownloadLinksBySku"):
            return "unknown action"
        if params.get("profile") != PROFILE or params.get("friendlyFileName") != "undefined":
            return "bad profile or file name"
        locale = params.get("Locale", "")
        if not re.match(r"^[a-z]{2}(-[A-Z][a-z]{3})?-[A-Z]{2,4}$", locale):
            return "bad Locale"
        session = params.get("sessionID", "")
        with self.server.state.lock:
            registered = session in self.server.state.sessions
            checked = session in self.server.state.checked
        if not registered:
            return "session not registered"
        if not checked:
            return "check step skipped"
        return None

    def product_referer(self, locale, key):
        return "https://%s/%s/software-download/%s" % (self.headers.get("Host", ""), locale.lower(), key)

    def connector(self, action, params):
        kind = "links" if action == "GetProductDownloadLinksBySku" else "skus"
        reason = self.connector_refusal(action, params)
        locale = params.get("Locale", "")
        session = params.get("sessionID", "")
        if reason is None and kind == "skus":
            edition = params.get("ProductEditionId", "")
            key = next((k for k, v in VERSIONS.items() if edition in dict(v["editions"])), None)
            if params.get("SKU") != "undefined":
                reason = "bad SKU parameter"
            elif key is None:
                reason = "unknown edition"
            elif self.headers.get("Referer") != self.product_referer(locale, key):
                reason = "bad Referer"
            else:
                skus = [(sku, lang) for sku, (_, owner, lang) in SKUS.items() if owner == edition]
                with self.server.state.lock:
                    self.server.state.sku_lists[session] = {sku for sku, _ in skus}
                reply = dict(NO_ERRORS)
                reply["Skus"] = [{"Id": sku, "Language": lang, "LocalizedLanguage": localized(lang),
                                  "FriendlyFileNames": [iso_name(key, lang, a) for a in VERSIONS[key]["archs"]]}
                                 for sku, lang in skus]
                return self.answer("skus", 200, json.dumps(reply, ensure_ascii=False), "accepted", "application/json")
        if reason is None and kind == "links":
            sku = SKUS.get(params.get("SKU", ""))
            with self.server.state.lock:
                listed = params.get("SKU", "") in self.server.state.sku_lists.get(session, set())
            if params.get("productEditionId") != "undefined":
                reason = "bad productEditionId"
            elif sku is None or not listed:
                reason = "sku not in the session's last list"
            elif self.headers.get("Referer") != self.product_referer(locale, sku[0]):
                reason = "bad Referer"
            else:
                return self.answer("links", 200, self.connector_links(sku, session), "accepted", "application/json")
        return self.answer(kind, 200, json.dumps(SENTINEL), "refused: " + reason, "application/json")

    def connector_links(self, sku, session):
        key, _, language = sku
        base = self.server.state.args.iso_base or "https://%s/iso/" % self.headers.get("Host", "")
        expires = int(time.time()) + 86400
        options = []
        for arch in VERSIONS[key]["archs"]:
            name = iso_name(key, language, arch)
            digest = hashlib.sha256((name + session).encode()).hexdigest()
            # The site's signature is long: repeat the digest to a few hundred characters.
            signature = (digest * 10)[:560]
            uri = "%s%s?t=%s&P1=%d&P2=601&P3=2&P4=%s" % (base, name, session, expires, signature)
            options.append({"Uri": uri, "ProductDisplayName": "Windows %s" % VERSIONS[key]["label"],
                            "Language": language, "LocalizedLanguage": localized(language),
                            "DownloadType": DOWNLOAD_TYPES[arch], "IsoType": arch})
        reply = dict(NO_ERRORS, ProductDownloadOptions=options,
                     DownloadExpirationDatetime=time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(expires)))
        return json.dumps(reply, ensure_ascii=False)

    def iso(self, parts):
        name = parts[-1] if len(parts) > 1 else ""
        return self.answer("iso", 200, stand_in_image(name).decode("utf-8"), "accepted")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, state, context):
        self.state = state
        self.context = context
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread: decide between TLS and plain HTTP by the first byte.
        try:
            request.settimeout(30)
            first = request.recv(1, socket.MSG_PEEK)
            if not first:
                return
            tls = first[0] == 0x16
            if tls:
                request = self.context.wrap_socket(request, server_side=True)
            request.settimeout(None)
        except (OSError, ssl.SSLError):
            return
        with self.state.lock:
            self.state.connections += 1
            number = self.state.connections
        handler_class = type("BoundHandler", (Handler,), {"tls": tls, "connection_number": number})
        try:
            handler_class(request, client_address, self)
        except (OSError, ssl.SSLError):
            pass

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, required=True,
                        help="TCP port on 127.0.0.1; 0 takes a free one (printed on the first line)")
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--record", help="file the requests are appended to")
    parser.add_argument("--api", choices=["connector", "contentinclude"], default="connector",
                        help="which of the site's download APIs to answer (default connector)")
    parser.add_argument("--iso-base", help="base URL of the ISO links (default https://<host>/iso/)")
    parser.add_argument("--image", help="the image file every link serves; the digest table gives its SHA-256")
    parser.add_argument("--image-dir", help="directory with the images the links serve, by file name")
    parser.add_argument("--wrong-sha256", metavar="LANGUAGE",
                        help="publish a wrong SHA-256 for this language (as the language list names it)")
    parser.add_argument("--fault", choices=["empty", "bom", "bom-only", "nul", "redirect", "redirect-http",
                                            "silent", "status404", "refuse", "refuse-once", "refuse-container",
                                            "wrong-type", "endless"])
    parser.add_argument("--fault-on", default="all",
                        help="comma-separated kinds the fault applies to: "
                        "product,tags,check-script,check,skus,links,iso,all")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", args.port), State(args), context)
    print("site_sim listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
