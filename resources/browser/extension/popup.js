const select = document.getElementById("target");
chrome.storage.local.get({ target: "" }).then(({ target }) => { select.value = target; });
select.addEventListener("change", () => chrome.storage.local.set({ target: select.value }));
