"""Opening a page on a running `vardle-host serve` as the page's script does."""
import json
import urllib.request


def open_page(address):
    """Posts the bridge's open request for the address serve printed: the core is made for the
    page. Answers the bridge's reply (the page's id and globals)."""
    origin = address.split("/#")[0].rstrip("/")
    request = urllib.request.Request(origin + "/_vardle/open", data=b"{}", method="POST",
                                     headers={"Origin": origin,
                                              "X-Vardle-Secret": address.split("#secret=")[1],
                                              "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return json.loads(answer.read())
