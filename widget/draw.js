// The page's drawing. Every panel refreshes on one clock, each at its own pace, and all that
// is due at a second is done in one go: the browser then paints the page once a second
// however many panels changed, where a timer of each panel's own would have it paint at each
// of theirs (a paint of the window costs about as much however little of it changed). A
// figure that did not change is not set again, so that a panel standing still costs no
// style, layout or paint (Vardle.setText does the same for texts).
(function () {
  'use strict';
  var SECOND = 1000;
  var jobs = [];     // {fn, every (ms), due (page clock ms)}
  var later = [];    // drawing to be done at the next second
  var timer = null;

  // The next whole second of the page's clock at or after t.
  function second(t) {
    return Math.ceil(t / SECOND) * SECOND;
  }

  function run() {
    timer = null;
    var now = Date.now();
    // A job due within this second runs now, so that jobs started apart stay together.
    jobs.slice().forEach(function (job) {
      if (job.due - now > SECOND / 2 || jobs.indexOf(job) < 0) return;
      job.due = Math.max(job.due + job.every, second(now + 1));
      job.fn();
    });
    var drawing = later;
    later = [];
    drawing.forEach(function (fn) {
      fn();
    });
    schedule();
  }

  function schedule() {
    if (timer) clearTimeout(timer);
    timer = null;
    var next = later.length ? second(Date.now() + 1) : Infinity;
    jobs.forEach(function (job) {
      next = Math.min(next, job.due);
    });
    if (next !== Infinity) timer = setTimeout(run, Math.max(0, next - Date.now()));
  }

  Vardle.clock = {
    // Runs fn every ms (whole seconds), the first time at the first whole second at least ms
    // from now (what was just drawn stays that long): returns the job, for cancel.
    every: function (ms, fn) {
      var every = Math.max(SECOND, Math.round(ms / SECOND) * SECOND);
      var job = {fn: fn, every: every, due: second(Date.now() + every)};
      jobs.push(job);
      schedule();
      return job;
    },
    cancel: function (job) {
      var i = jobs.indexOf(job);
      if (i >= 0) jobs.splice(i, 1);
      schedule();
    },
    // Drawing of what arrived between two seconds (a list the core sends when it is ready),
    // done with the next second's.
    atNextSecond: function (fn) {
      later.push(fn);
      if (later.length === 1) schedule();
    }
  };

  Vardle.setStyle = function (e, name, value) {
    if (e.style[name] !== value) e.style[name] = value;
  };
  Vardle.setAttr = function (e, name, value) {
    var text = String(value);
    if (e.getAttribute(name) !== text) e.setAttribute(name, text);
  };
  Vardle.setData = function (e, name, value) {
    var text = String(value);
    if (e.dataset[name] !== text) e.dataset[name] = text;
  };
})();
