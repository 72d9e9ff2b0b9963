// Starts the page: finds the core, mounts every view the core can serve and runs each on its
// own timer, as a widget page does.
(function () {
  'use strict';
  var root = document.getElementById('widget');
  var status = document.getElementById('status');
  var core = window.vardleCore;

  function say(text) {
    status.hidden = !text;
    status.textContent = text || '';
  }

  // The core's calls into the page.
  window.takeProcessesList = function (list) {
    Vardle.emit('processes', list);
  };
  window.checkNewVersion = function (answer) {
    Vardle.emit('version', answer);
  };
  window.addEventListener('vardle-notification', function (event) {
    Vardle.emit('notification', event.detail.name);
  });
  window.addEventListener('vardle-disconnected', function () {
    say('The host has stopped; reload the page once it runs again.');
  });

  if (!core) {
    say('The widget\'s core is not here: open this page from the address vardle-host prints.');
    return;
  }
  core.finishInit();

  Vardle.views.forEach(function (view) {
    if (!view.available(core)) return;
    var section = Vardle.el('section', 'view view-' + view.id);
    section.id = 'view-' + view.id;
    var heading = Vardle.el('h2', 'view-title');
    heading.textContent = view.title;
    section.appendChild(heading);
    view.build(section);
    root.appendChild(section);
    var tick = function () {
      try {
        view.refresh(core);
        section.classList.remove('failed');
      } catch (error) {
        section.classList.add('failed');
        console.error(error);
      }
    };
    tick();
    setInterval(tick, view.interval);
  });
  Vardle.alerts.start(core);
})();
