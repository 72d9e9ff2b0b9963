// The page's side of vardle-host: loaded before the page's own scripts, it publishes the
// objects the host made for this page as window globals whose methods call the host
// synchronously, as a widget script expects, and takes the host's calls into the page from
// the page's WebSocket.
(function () {
  'use strict';
  var base = '/_vardle/';
  var globalEval = eval;  // called indirectly: runs in the page's global scope

  // The secret comes in the address's fragment, which no server receives, and is kept in
  // this origin's own session storage, which no other origin (another port among them) can
  // read or replace. It leaves the address bar at once.
  var secretKey = 'vardle-secret';
  var given = /(?:^#|&)secret=([0-9a-f]+)/.exec(location.hash);
  var secret = null;
  try {
    if (given) sessionStorage.setItem(secretKey, given[1]);
    secret = sessionStorage.getItem(secretKey);
  } catch (error) {
    secret = null;  // storage refused: the fragment alone, for this load
  }
  if (given) {
    secret = secret || given[1];
    history.replaceState(history.state, '', location.pathname + location.search);
  }

  function post(path, body) {
    var request = new XMLHttpRequest();
    request.open('POST', base + path, false);
    request.setRequestHeader('Content-Type', 'application/json');
    if (secret) request.setRequestHeader('X-Vardle-Secret', secret);
    request.send(JSON.stringify(body));
    if (request.status !== 200) {
      throw new Error('vardle-host refused ' + path + ': ' + request.status);
    }
    return JSON.parse(request.responseText);
  }

  // undefined travels as an empty object, which the host reads as undefined; other objects
  // have no place among the core's arguments and read the same.
  function toWire(value) {
    if (value === undefined) return {};
    if (Array.isArray(value)) return value.map(toWire);
    if (value !== null && typeof value === 'object') return {};
    if (typeof value === 'function' || typeof value === 'symbol') return {};
    if (typeof value === 'bigint') return Number(value);
    return value;
  }

  // The web view's evaluation: the text's result when it is a string, the empty text for
  // any other result, and no text when it throws.
  function evaluate(text) {
    try {
      var result = globalEval(String(text));
      return typeof result === 'string' ? result : '';
    } catch (error) {
      return null;
    }
  }

  var opened = post('open', {});
  var page = opened.page;
  // Where the host serves the home's files the page is shown (icons, the wallpaper).
  if (typeof opened.home === 'string') {
    Object.defineProperty(window, 'vardleHome', {value: opened.home});
  }

  // The page's settings, which the host keeps in a file of the user's configuration folder:
  // load() gives {"settings": {...}}, save(set) {"ok": true, ...} or {"errors": {field: why}}.
  Object.defineProperty(window, 'vardleSettings', {value: Object.freeze({
    load: function () { return post('settings', {}); },
    save: function (settings) { return post('settings', {save: settings}); }
  })});

  function call(key, name, args) {
    var reply = post('call', {page: page, object: key, name: name,
                              args: Array.prototype.map.call(args, toWire)});
    while (reply.evaluate !== undefined) {
      reply = post('answer', {page: page, seq: reply.seq, result: evaluate(reply.evaluate)});
    }
    if (reply.error !== undefined) throw new TypeError(reply.error);
    return reply.result;
  }

  Object.keys(opened.globals).forEach(function (key) {
    var object = {};
    opened.globals[key].forEach(function (name) {
      object[name] = function () { return call(key, name, arguments); };
    });
    Object.freeze(object);
    Object.defineProperty(window, key, {value: object, enumerable: true});
  });

  function onMessage(event) {
    var message = JSON.parse(event.data);
    if (message.call !== undefined) {
      var fn = window[message.call];
      if (typeof fn === 'function') {
        try {
          fn.apply(window, message.args);
        } catch (error) {
          setTimeout(function () { throw error; });  // reported, and the socket goes on
        }
      }
    } else if (message.evaluate !== undefined) {
      socket.send(JSON.stringify({answer: message.seq, result: evaluate(message.evaluate)}));
    } else if (message.notification !== undefined) {
      window.dispatchEvent(new CustomEvent('vardle-notification',
                                           {detail: {name: message.notification}}));
    }
  }

  var scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  var socket = new WebSocket(scheme + '//' + location.host + base + 'socket?page=' +
                             encodeURIComponent(page), ['vardle', 'secret.' + secret]);
  socket.onmessage = onMessage;
  socket.onclose = function () {
    window.dispatchEvent(new CustomEvent('vardle-disconnected'));
  };
})();
