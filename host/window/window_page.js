// The window's side of the page: it tells the window how big the page is whenever that
// changes, and asks to be moved when the page is pressed anywhere but on a control. Built into
// the host and run in the window's view before the page's own scripts.
(function () {
  'use strict';
  var channel = window.webkit && window.webkit.messageHandlers &&
                window.webkit.messageHandlers.vardleWindow;
  if (!channel) return;
  var controls = 'a, button, input, select, textarea, option, label, summary, ' +
                 '[contenteditable], [role=button], [draggable=true], [tabindex]';
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || event.detail > 1) return;
    var target = event.target;
    if (target && target.closest && target.closest(controls)) return;
    channel.postMessage(JSON.stringify({move: true}));
  }, true);
  // The panels' extent, not the body's: a wrapping row is as wide as the room it was given,
  // however much of it its panels leave empty. The panels are the children of the body's
  // children (or those children themselves, when they hold no others).
  var last = '';
  var observer = new ResizeObserver(measure);
  function measure() {
    var body = document.body;
    if (!body) return;
    var right = 0, bottom = 0;
    function take(element) {
      var r = element.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) return;
      if (r.right > right) right = r.right;
      if (r.bottom > bottom) bottom = r.bottom;
      observer.observe(element);
    }
    for (var i = 0; i < body.children.length; i++) {
      var outer = body.children[i];
      if (outer.children.length === 0) take(outer);
      for (var j = 0; j < outer.children.length; j++) take(outer.children[j]);
    }
    var style = getComputedStyle(body);
    var text = JSON.stringify({size: [Math.ceil(right + parseFloat(style.paddingRight)),
                                      Math.ceil(bottom + parseFloat(style.paddingBottom))]});
    if (text !== last) {
      last = text;
      channel.postMessage(text);
    }
  }
  document.addEventListener('DOMContentLoaded', function () {
    observer.observe(document.body);
    measure();
  });
})();
