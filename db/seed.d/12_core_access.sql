-- Demo operators: "demo" / "demo" (privileged: every right; a supervisor who releases discounts and
-- cancellations) and "caixa" / "caixa" (a cashier: the counter, its register and the product search;
-- discounts and cancellations ask for a supervisor's password). Passwords are PBKDF2 hashes, keyUsers
-- and keyForm the check keys of the rows under the installation's default check secret. The cashier
-- holds the surcharge, discount and cancel-sale controls so that using them shows the supervisor
-- release: the release code or the password of an operator who releases (demo's, "demo").
INSERT IGNORE INTO acesso_operadores (idOperador, nomeExibicao, login, senha, email, operadorMaster, tipo, idGrupoOperadores,
  keyUsers, dataExpiracao, userExpired, userDaySun, status)
VALUES
  (1, 'DEMONSTRACAO', 'demo', 'pbkdf2-sha256$30000$1+WVHBHRHGYBovobcqukyA==$FJtPv8FzEGhgvkWH4dYLxNw7HAEExxczH1u94YmLZjU=', 'demo@mavopdv.local', 1, 'U', NULL,
   'd53e70e5bc69606ec56eb3d67f9666dc21359ff3efaec7f0843dbbc22681a4c8', NULL, 0, 0, 0),
  (2, 'CAIXA', 'caixa', 'pbkdf2-sha256$30000$aAuz5jaG4SWu7bDzMC5b8w==$O9bG+6WMW2+6oAfJvSdpi5I/Pss1h/D9m2KTglfkB9w=', 'caixa@mavopdv.local', 0, 'U', NULL,
   '9f9e654953484c0df8ca6b9c0686683b0b2db48433c389a81ad452953223b926', NULL, 0, 0, 0);
INSERT IGNORE INTO acesso_menu (idOperador, modulo, menu, nomeForm, keyForm) VALUES
  (2, 'QXRT5', 'TrocarSenha1', 'frmPrincipal', 'b3ee55c13b794112e9a1869c0e44e7244e5724326ad7889a1a6c241ea400348b'),
  (2, 'QXRT5', 'LoginLogout1', 'frmPrincipal', '4ec1394c82c714360985892ba31d40cada8c2511bb12ecae58c028bd9b53f147'),
  (2, 'QXRT5', 'Fechar1', 'frmPrincipal', '1a5b7ac73d577f8c44494e43385f37d052baef396b0c287707b6b3e5f143dfcd'),
  (2, 'QXRT5', 'PesquisadeProdutos1', 'frmPrincipal', 'a4040ed5b93ab941bdba6a4279b604cb9d071cde383fcf3028d20b6e85855fcf'),
  (2, 'QXRT5', 'VendaBalcao1', 'frmPrincipal', 'cf0f2e0aaef98d5923f9c1e8bc0142c1a99a2e71deeb1a6f6346f3acb04918cd'),
  (2, 'QXRT5', 'btnTabelaPreco', 'frmVendaBalcao', '9b4c76c33fd36f576743daa1d029151e96e22754a412faadc89bf3fb3fbb77a8'),
  (2, 'QXRT5', 'btnVendas', 'frmVendaBalcao', 'f56f308845bdc6091ed8864063fe97ce561322d6a35cd1fa4251e685988de272'),
  (2, 'QXRT5', 'BtnCacelaItem', 'frmVendaBalcao', 'cd858293b8774b50162b129c42d142baf287f952eb662a0877b8fcf616486693'),
  (2, 'QXRT5', 'BtnCancel', 'frmVendaBalcao', '4dc55800c948d575908665293518e8ac1efadd9ff3dc2b9c60e3467faa88227d'),
  (2, 'QXRT5', 'AberturadeCaixa1', 'frmVendaBalcao', '915f17d32eb9ad2bc1d54406229ac0f1de4f130c3fe5df9c2ccd909f6ac63d82'),
  (2, 'QXRT5', 'FechamentodeCaixa1', 'frmVendaBalcao', '1a33680816f382727bf7ea5e90e0968656af5648ed2ad0008f6876dffcdaf140'),
  (2, 'QXRT5', 'Suprimento1', 'frmVendaBalcao', '8d59061660fb91e45756da937bb9add7ba874d98b61c3b18bf10cde51dd0149d'),
  (2, 'QXRT5', 'Sangria1', 'frmVendaBalcao', '1c38e9b2096657302efea7610c0e4d0c9b450b2915219672fd42e5df700d2f9c'),
  (2, 'QXRT5', 'btnGravar', 'frmVendaBalcao', '26fe2856235313e9a8fd8d3f0e8b2ef6078faf3c056c45d84726636a4d959737'),
  (2, 'QXRT5', 'edtpAcrescimo', 'frmFinalizaVendaBalcao', '96c456f4fbe92e531dd68796e824e744de89b88ddded55dbdc94d988ddcfa50d'),
  (2, 'QXRT5', 'edtvAcrescimo', 'frmFinalizaVendaBalcao', '5524ef616cb73d4b2e642e5c5494f68a465412f7e6e6e6a669a2cbe768168b02'),
  (2, 'QXRT5', 'edtpDesconto', 'frmFinalizaVendaBalcao', 'dce312d4e499f3adda975347e6688bdb2a7b2f5b621174a747ec2243c75a34f1'),
  (2, 'QXRT5', 'edtvDesconto', 'frmFinalizaVendaBalcao', '46c233f25782b5bdbfb94fcb59bad95fb8fa9af19e0e2e6fa9bd6b1b58ef52f8'),
  (2, 'QXRT5', 'btnVendedor', 'frmFinalizaVendaBalcao', '2221999b02fcac8a7155781d4545e3c362ea00ac6e89d225c4b2711790ff8009');
INSERT IGNORE INTO setores (idSetor, nome) VALUES (1, 'CAIXA'), (2, 'GERENCIA');
-- Each operator's seller is taken for a sale without one; only the supervisor releases.
INSERT IGNORE INTO setores_por_operador (idOperador, idSetor, idPessoa, senhaMobile, processos, liberaDesconto, liberaCliente)
VALUES (1, 1, 1002, NULL, 0, 1, 1), (1, 2, 1002, NULL, 0, 1, 1), (2, 1, 1006, NULL, 0, 0, 0);
