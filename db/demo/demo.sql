-- Demo data: three companies, their users and rights, document types, attachment settings,
-- allowed extensions, tree definitions and web services. Employees, applicants, contracts and
-- the users' credentials are added by the seed itself (deterministic names, hashed passwords);
-- see docs/demo-data.md. Every row is written by ADMIN at the same moment, so a seed is always
-- the same.

INSERT INTO GN_PAISE (COD_PAIS, NOM_PAIS, ABR_PAIS, IND_PAIS, COD_MONE, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 'COLOMBIA', 'COL', 57, 1, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 'VENEZUELA', 'VEN', 58, 2, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (3, 'ECUADOR', 'ECU', 593, 3, 'ADMIN', '2024-01-15 08:00:00.000', 'A');

INSERT INTO GN_DIVIP (COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 5, 0, 0, 'ANTIOQUIA', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 5, 1, 0, 'MEDELLIN', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 5, 88, 0, 'BELLO', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 8, 0, 0, 'ATLANTICO', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 8, 1, 0, 'BARRANQUILLA', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 0, 0, 'BOGOTA D.C.', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 1, 0, 'BOGOTA', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 1, 1, 'USAQUEN', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 1, 2, 'CHAPINERO', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 1, 3, 'SANTA FE', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 76, 0, 0, 'VALLE DEL CAUCA', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 76, 1, 0, 'CALI', 'ADMIN', '2024-01-15 08:00:00.000', 'A');

INSERT INTO GN_EMPRE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 'INDANDINA', 'INDUSTRIAS ANDINAS S.A.', NULL, 800123456, 1),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 'COMCARIBE', 'COMERCIALIZADORA DEL CARIBE LTDA.', NULL, 900654321, 1),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 3, 'SERTEMSUR', 'SERVICIOS TEMPORALES DEL SUR S.A.S.', NULL, 901222333, 1);

INSERT INTO GN_PROGR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_PROG, NOM_PROG) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KFERROX', 'Importación de anexos individual y masiva');

-- Users. Their passwords are in passwords.txt; CPEREZ is inactive, LVARGAS has no company.
INSERT INTO GN_USUAR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, NOM_USUA, EST_USUA, COD_LANG, USU_MBOX, PAS_MBOX) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'ADMIN', 'Administrador del Sistema', 'A', 0, NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'MGOMEZ', 'María Gómez Restrepo', 'A', 0, NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'JRUIZ', 'Jorge Ruiz Cárdenas', 'A', 0, NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'AUDITOR', 'Ana Lucía Torres Mejía', 'A', 0, NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'CPEREZ', 'Carlos Pérez Londoño', 'I', 0, NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'LVARGAS', 'Luisa Fernanda Vargas', 'A', 0, NULL, NULL);

-- Rights: ADMIN "D" everywhere; MGOMEZ a clerk with both permissions; JRUIZ may look but not
-- accept (second permission "N"); AUDITOR "A" everywhere.
INSERT INTO GN_UEMPR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, COD_EMPR, TIP_USUA, PER_USUA) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'ADMIN', 1, 'D', 'SS'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'ADMIN', 2, 'D', 'SS'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'ADMIN', 3, 'D', 'SS'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'MGOMEZ', 1, 'C', 'SS'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'MGOMEZ', 2, 'C', 'SS'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'JRUIZ', 1, 'C', 'SN'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'AUDITOR', 1, 'A', 'NN'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'AUDITOR', 2, 'A', 'NN'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'AUDITOR', 3, 'A', 'NN'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'CPEREZ', 1, 'C', 'SS');

INSERT INTO GN_DDIGI (ACT_USUA, ACT_HORA, ACT_ESTA, COD_PROG, COD_VARI) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KFERROX', 'KFERANEX'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KFERROX', 'KFERTAMA');

INSERT INTO GN_DIGIF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_VARI, EMP_VARI, PAI_VARI, DES_VARI, VAL_VARI) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KFERANEX', 0, 0, 'Carpeta donde el escáner deja los anexos por digitalizar', '/srv/anexos/entrada'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KFERTAMA', 1, 0, 'Tamaño máximo de un anexo, en kilobytes', '10240'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KFERTAMA', 2, 0, 'Tamaño máximo de un anexo, en kilobytes', '2048');

-- Document types of the employee documents.
INSERT INTO BI_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 1, 'Cédula de ciudadanía', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 2, 'Hoja de vida', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 3, 'Contrato de trabajo', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 4, 'Certificado de estudios', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 5, 'Certificado laboral', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 6, 'Libreta militar', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 7, 'Certificado de afiliación a EPS', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 8, 'Certificado de afiliación a pensiones', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 9, 'Examen médico de ingreso', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 10, 'Registro único tributario (RUT)', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 'Antecedentes disciplinarios', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 12, 'Fotografía', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 1, 'Cédula de ciudadanía', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 2, 'Hoja de vida', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 3, 'Contrato de trabajo', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 4, 'Certificado de estudios', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 7, 'Certificado de afiliación a EPS', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 9, 'Examen médico de ingreso', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (3, 1, 'Cédula de ciudadanía', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (3, 2, 'Hoja de vida', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (3, 3, 'Contrato de trabajo', 'ADMIN', '2024-01-15 08:00:00.000', 'A');

-- Attachment settings: 10 MB for the first company, 2 MB for the second; the third has none,
-- so every non-empty file is refused there.
INSERT INTO GN_PAKAC (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, USA_RFTP, FTP_RUTA, FTP_USUA, FTP_PASS, ARC_PHAT, PES_ARCH, FTP_PUER, FTP_HOST, USA_BASD) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 'N', NULL, NULL, NULL, NULL, 10240, NULL, NULL, 'N'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 'N', NULL, NULL, NULL, NULL, 2048, NULL, NULL, 'N');

-- Allowed extensions, lower case with their dot.
INSERT INTO GN_DPEXT (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_EXTE, NOM_EXTE) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 1, '.pdf'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 2, '.jpg'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 3, '.jpeg'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 4, '.png'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 5, '.tif'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 6, '.tiff'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 1, '.pdf'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 2, '.jpg'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 3, '.png'),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 3, 1, '.pdf');

-- Tree definitions: the first company has two (one with a module name written with
-- underscores), the second one, the third none.
INSERT INTO GN_PAFEX (COD_EMPR, IDE_FEXD, NOM_FEXD, URL_FEXD, DAT_FEXD, COD_SERV, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 1, 'Gestión humana', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc',
     '{"Modulos":[{"nombre":"Gestion_Humana"}],"Gestion_Humana":[{"tabla":"BI_EMPDO","programa":"BIEMPDO","nombre":"Documentos del empleado","campo":"COD_EMPL","tipo":"I"},{"tabla":"NM_CONTR","programa":"NMCONTR","nombre":"Contratos laborales","campo":"COD_EMPL","tipo":"I"}]}',
     'M', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 2, 'Selección de personal', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc',
     '{"Modulos":[{"nombre":"Seleccion"}],"Seleccion":[{"tabla":"RL_EMPLE","programa":"RLEMPLE","nombre":"Hojas de vida de aspirantes","campo":"COD_EMPL","tipo":"A"}]}',
     'M', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (2, 1, 'Gestión humana', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc',
     '{"Modulos":[{"nombre":"Gestion_Humana"},{"nombre":"Seleccion"}],"Gestion_Humana":[{"tabla":"BI_EMPDO","programa":"BIEMPDO","nombre":"Documentos del empleado","campo":"COD_EMPL","tipo":"I"}],"Seleccion":[{"tabla":"RL_EMPLE","programa":"RLEMPLE","nombre":"Hojas de vida de aspirantes","campo":"COD_EMPL","tipo":"A"}]}',
     'M', 'ADMIN', '2024-01-15 08:00:00.000', 'A');

-- Web services: the local document store ("M") for every company, the local translation
-- service ("EML").
INSERT INTO GN_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_WSDL, WES_URLU, WES_SERV, WES_PEUR, BDE_SERV, BDE_NOBD, BDE_USER, BDE_PASS, BDE_MOTO, CAS_CONT, EMP_CODA, MAN_CONT, MAN_PROX, RUT_CONT, DIR_PROX) VALUES
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 'M', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc?singleWsdl', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc', 'MTOMServiceManager', 'SMTOMServiceManager.svc', NULL, NULL, NULL, NULL, NULL, NULL, 'INDANDINA', 'N', 'N', NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 'M', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc?singleWsdl', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc', 'MTOMServiceManager', 'SMTOMServiceManager.svc', NULL, NULL, NULL, NULL, NULL, NULL, 'COMCARIBE', 'N', 'N', NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 3, 'M', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc?singleWsdl', 'http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc', 'MTOMServiceManager', 'SMTOMServiceManager.svc', NULL, NULL, NULL, NULL, NULL, NULL, 'SERTEMSUR', 'N', 'N', NULL, NULL),
    ('ADMIN', '2024-01-15 08:00:00.000', 'A', 1, 'EML', 'http://127.0.0.1:8730/SKWsAesml.svc?wsdl', 'http://127.0.0.1:8730/SKWsAesml.svc/soap', 'SKWsAesml', 'SKWsAesml.svc/soap', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'N', 'N', NULL, NULL);

-- Document numbering of the first company: a permanent consecutive at 41, an annual one with a
-- limit (2026 at it) and a monthly one (December 2024 and January 2025, across the month end).
INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, NOM_CONS, PER_CONS, NUM_CONS, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 1, 'Certificados laborales', 'P', 41, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 2, 'Constancias de vacaciones', 'A', NULL, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 3, 'Órdenes de examen médico', 'M', NULL, 'ADMIN', '2024-01-15 08:00:00.000', 'A');

INSERT INTO GN_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU, CON_LINE, COD_CONS, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 10, 'Certificado laboral', 'S', 1, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 11, 'Constancia de vacaciones', 'S', 2, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 12, 'Orden de examen médico', 'S', 3, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 13, 'Carta de terminación', 'N', NULL, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 14, 'Paz y salvo', 'S', 9, 'ADMIN', '2024-01-15 08:00:00.000', 'A');

INSERT INTO GN_PERCO (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    (1, 2, 2024, 0, 5, 100, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 2, 2025, 0, 1, 0, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 3, 2024, 3, 7, 0, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 3, 2025, 1, 1, 50, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 3, 2024, 12, 9, 0, 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    (1, 2, 2026, 0, 20, 20, 'ADMIN', '2024-01-15 08:00:00.000', 'A');

-- Notes on the importer window: a general one for everybody, an alert of MGOMEZ.
INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
    ('FrmFerrox', 1, NULL, NULL, 'N', 'G', NULL, 'N', 'Nombres de archivo de la carga masiva', NULL, 'N', 'ADMIN', 'ADMIN', '2024-01-15 08:00:00.000',
     'Por programa: ID_TIPO_ANEXO.pdf', 'Por tipo de documento: ID_ANEXO.pdf', 'Ejemplo: 1020304050_3_contrato.pdf', NULL, NULL, 'S',
     'El ID es la identificación del empleado y TIPO el código del tipo de documento.', 'ADMIN', '2024-01-15 08:00:00.000', 'A'),
    ('FrmFerrox', 2, NULL, NULL, 'S', 'U', '2024-02-01 08:00:00.000', 'N', 'Cargar contratos de enero', '1', 'N', 'MGOMEZ', 'MGOMEZ', '2024-01-15 08:00:00.000',
     'Pedir a nómina los contratos firmados', NULL, NULL, NULL, NULL, 'S', NULL, 'MGOMEZ', '2024-01-15 08:00:00.000', 'A');
